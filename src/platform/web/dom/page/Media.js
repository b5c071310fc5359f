// The screen as a page sees it: `matchMedia` (answered as the style sheets'
// media queries are, on the web view's viewport), `screen` with its
// orientation, `window.orientation`, and the events when the viewport or the
// rotation changes ("resize", "orientationchange", a media query list's
// "change").
'use strict';

// Media query lists with listeners a document keeps: those past it still
// answer `matches`, but hear of no change.
var kMostWatchedLists = 1000;

module.exports = function install(services) {
  var global = services.global;
  var native = services.native;
  var port = services.port;
  var fn = services.fn;
  var nativeFn = services.nativeFn;
  var accessor = services.accessor;
  var lazy = services.lazy;
  var bindings = services.bindings;
  var defineProperty = Object.defineProperty;
  var setPrototypeOf = Object.setPrototypeOf;
  var create = Object.create;
  var construct = Reflect.construct;
  var apply = Reflect.apply;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;
  var reject = Promise.reject;
  var PromiseCtor = Promise;

  function illegal(name) {
    return nativeFn(function () { throw new TypeError('Illegal constructor'); }, name);
  }
  // An interface of the page's own whose objects are event targets.
  function eventTargetInterface(name) {
    var EventTargetInfo = bindings.iface('EventTarget');
    var ctor = illegal(name);
    setPrototypeOf(ctor, EventTargetInfo.ctor);
    defineProperty(ctor, 'prototype', {value: create(EventTargetInfo.proto)});
    defineProperty(ctor.prototype, 'constructor', {value: ctor, writable: true, configurable: true});
    defineProperty(ctor.prototype, Symbol.toStringTag, {value: name, configurable: true});
    return ctor;
  }
  function newTarget(ctor) {
    var made = construct(bindings.iface('EventTarget').ctor, [], ctor);
    defineProperty(made, 'onchange', {value: null, writable: true, enumerable: true, configurable: true});
    return made;
  }
  // A "change" event with its own fields, dispatched at a target of ours.
  function fireChange(target, fields) {
    var EventInfo = bindings.iface('Event');
    var event = new EventInfo.ctor('change');
    for (var key in fields) defineProperty(event, key, {value: fields[key], enumerable: true, configurable: true});
    apply(bindings.iface('EventTarget').proto.dispatchEvent, target, [event]);
  }

  // --- matchMedia ---
  // The query as a browser writes it back: lower case, one blank between
  // words, "feature: value" in parentheses.
  function serialize(query) {
    return ('' + query).toLowerCase().replace(/\s+/g, ' ').trim()
      .replace(/\(\s*([\w-]+)\s*:\s*([^)]*?)\s*\)/g, '($1: $2)').replace(/\s*,\s*/g, ', ');
  }
  var MediaQueryList = null;
  var listState = null;
  var watched = [];
  function theMediaQueryList() {
    if (MediaQueryList) return MediaQueryList;
    MediaQueryList = eventTargetInterface('MediaQueryList');
    listState = new WeakMap();
    var addEventListener = bindings.iface('EventTarget').proto.addEventListener;
    var removeEventListener = bindings.iface('EventTarget').proto.removeEventListener;
    function stateOf(list) {
      var state = apply(weakGet, listState, [list]);
      if (!state) throw new TypeError('Illegal invocation');
      return state;
    }
    accessor(MediaQueryList.prototype, 'media', function () { return stateOf(this).media; });
    accessor(MediaQueryList.prototype, 'matches', function () {
      var state = stateOf(this);
      state.matches = !!port.mediaMatches(state.media);
      return state.matches;
    });
    fn(MediaQueryList.prototype, 'addEventListener', function addEventListener_(type, listener, options) {
      watch(this, stateOf(this));
      return apply(addEventListener, this, [type, listener, options]);
    });
    fn(MediaQueryList.prototype, 'addListener', function addListener(listener) {
      watch(this, stateOf(this));
      if (listener !== null && listener !== undefined) apply(addEventListener, this, ['change', listener]);
    });
    fn(MediaQueryList.prototype, 'removeListener', function removeListener(listener) {
      stateOf(this);
      if (listener !== null && listener !== undefined) apply(removeEventListener, this, ['change', listener]);
    });
    return MediaQueryList;
  }
  function watch(list, state) {
    if (state.watched || watched.length >= kMostWatchedLists) return;
    state.watched = true;
    state.matches = !!port.mediaMatches(state.media);
    watched[watched.length] = list;
  }
  lazy.MediaQueryList = theMediaQueryList;
  fn(global, 'matchMedia', function matchMedia(query) {
    if (!arguments.length) {
      throw new TypeError("Failed to execute 'matchMedia' on 'Window': 1 argument required, but only 0 present.");
    }
    var ctor = theMediaQueryList();
    var list = newTarget(ctor);
    var media = serialize(query);
    var state = {media: media, matches: false, watched: false};
    apply(weakSet, listState, [list, state]);
    // "onchange" is a listener of its own, added when first set, as in a browser.
    var handler = null;
    var listening = false;
    defineProperty(list, 'onchange', {get: nativeFn(function () { return handler; }, 'get onchange'),
      set: nativeFn(function (value) {
        handler = typeof value === 'function' ? value : null;
        if (!handler || listening) return;
        listening = true;
        watch(list, state);
        apply(bindings.iface('EventTarget').proto.addEventListener, list, ['change', function (event) {
          if (handler) return apply(handler, list, [event]);
        }]);
      }, 'set onchange'), enumerable: true, configurable: true});
    return list;
  });

  // --- the screen and its orientation ---
  function screenFacts() { return native.screen(); }
  var orientationTypes = {0: 'portrait-primary', 90: 'landscape-primary', 180: 'portrait-secondary',
                          270: 'landscape-secondary'};
  var Screen = null, ScreenOrientation = null, screen = null, orientation = null;
  function theClasses() {
    if (Screen) return;
    Screen = eventTargetInterface('Screen');
    ScreenOrientation = eventTargetInterface('ScreenOrientation');
    var sizes = {width: 0, height: 1, availWidth: 0, availHeight: 1};
    for (var name in sizes) {
      (function (index) {
        accessor(Screen.prototype, name, function () { return screenFacts()[index]; });
      })(sizes[name]);
    }
    accessor(Screen.prototype, 'availLeft', function () { return 0; });
    accessor(Screen.prototype, 'availTop', function () { return 0; });
    accessor(Screen.prototype, 'colorDepth', function () { return 24; });
    accessor(Screen.prototype, 'pixelDepth', function () { return 24; });
    accessor(Screen.prototype, 'orientation', function () { return theOrientation(); });
    accessor(ScreenOrientation.prototype, 'angle', function () { return screenFacts()[2]; });
    accessor(ScreenOrientation.prototype, 'type', function () { return orientationTypes[screenFacts()[2]]; });
    fn(ScreenOrientation.prototype, 'lock', function lock() {
      // A page cannot turn the phone: the application's screens decide.
      return apply(reject, PromiseCtor, [services.domException("Failed to execute 'lock' on 'ScreenOrientation': " +
                                                  'screen.orientation.lock() is not available on this device.',
                                                  'NotSupportedError')]);
    });
    fn(ScreenOrientation.prototype, 'unlock', function unlock() {});
  }
  function theScreen() {
    if (screen) return screen;
    theClasses();
    screen = newTarget(Screen);
    return screen;
  }
  function theOrientation() {
    if (orientation) return orientation;
    theClasses();
    orientation = newTarget(ScreenOrientation);
    return orientation;
  }
  lazy.Screen = function () { theClasses(); return Screen; };
  lazy.ScreenOrientation = function () { theClasses(); return ScreenOrientation; };
  accessor(global, 'screen', theScreen);
  // The phone's web view's own: the interface's rotation, -90 to 180.
  accessor(global, 'orientation', function () {
    var angle = screenFacts()[2];
    return angle === 270 ? -90 : angle;
  });

  // What changes when the viewport or the rotation does, once the page has
  // used any of this (viewportChanges below fires the window's events).
  services.mediaChanged = function (turned) {
    if (turned && orientation) fireChange(orientation, {});
    var lists = [];
    for (var j = 0; j < watched.length; j++) lists[j] = watched[j];
    for (var i = 0; i < lists.length; i++) {
      var state = apply(weakGet, listState, [lists[i]]);
      var matches = !!port.mediaMatches(state.media);
      if (matches === state.matches) continue;
      state.matches = matches;
      fireChange(lists[i], {matches: matches, media: state.media});
    }
  };
};
