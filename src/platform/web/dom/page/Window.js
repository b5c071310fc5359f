// One document's window: its global object as a browser's window is (an
// event target named Window, with its document, location, history,
// navigator, console and timers), and the hooks through which the engine and
// the web view reach the page. Run in the document's own realm before any
// script of the page; `native` holds the web view's functions for this
// document.
'use strict';

var makeBindings = require('./Bindings');

module.exports = function install(port, global, native, userAgent, windowProperties) {
  var bindings = makeBindings(port, global);
  var defineProperty = Object.defineProperty;
  var getPrototypeOf = Object.getPrototypeOf;
  var setPrototypeOf = Object.setPrototypeOf;
  var create = Object.create;
  var apply = Reflect.apply;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var wrap = bindings.wrap;
  var implOf = bindings.implOf;
  var nativeFn = bindings.native;
  var windowEngine = port.window;
  var documentEngine = port.document;

  function value(object, name, v) {
    defineProperty(object, name, {value: v, writable: true, enumerable: false, configurable: true});
  }
  function accessor(object, name, get, set, enumerable) {
    defineProperty(object, name, {get: get && nativeFn(get, 'get ' + name), set: set && nativeFn(set, 'set ' + name),
                                  enumerable: enumerable !== false, configurable: true});
  }
  function fn(object, name, f) {
    value(object, name, nativeFn(f, name));
  }

  // --- the window itself ---
  var EventTargetInfo = bindings.iface('EventTarget');
  // Window.prototype, then the object that answers the interfaces' names
  // when the page first asks (as a browser's WindowProperties), then
  // EventTarget.prototype.
  var windowProto = getPrototypeOf(global);
  if (windowProperties) {
    setPrototypeOf(windowProperties, EventTargetInfo.proto);
    setPrototypeOf(windowProto, windowProperties);
  } else {
    setPrototypeOf(windowProto, EventTargetInfo.proto);
  }
  defineProperty(windowProto, Symbol.toStringTag, {value: 'Window', configurable: true});
  var Window = nativeFn(function Window() { throw new TypeError('Illegal constructor'); }, 'Window');
  setPrototypeOf(Window, EventTargetInfo.ctor);
  defineProperty(Window, 'prototype', {value: windowProto});
  defineProperty(windowProto, 'constructor', {value: Window, writable: true, configurable: true});
  value(global, 'Window', Window);
  bindings.adopt(global, windowEngine);

  function self() { return global; }
  ['window', 'self', 'frames', 'parent', 'top', 'globalThis'].forEach(function (name) {
    if (name === 'globalThis') return;
    accessor(global, name, self, function () {});
  });
  defineProperty(global, 'document', {get: nativeFn(function () { return wrap(documentEngine); }, 'get document'),
                                      enumerable: true, configurable: false});
  value(global, 'opener', null);
  value(global, 'closed', false);
  value(global, 'name', '');
  value(global, 'status', '');
  value(global, 'length', 0);
  value(global, 'frameElement', null);

  // The interfaces, built when a page first names them (lazyGlobal below).
  var lazy = create(null);
  var hasOwn = Object.prototype.hasOwnProperty;
  var NodeFilter = {acceptNode: undefined};
  var filterConstants = {FILTER_ACCEPT: 1, FILTER_REJECT: 2, FILTER_SKIP: 3, SHOW_ALL: 0xFFFFFFFF, SHOW_ELEMENT: 0x1,
    SHOW_ATTRIBUTE: 0x2, SHOW_TEXT: 0x4, SHOW_CDATA_SECTION: 0x8, SHOW_ENTITY_REFERENCE: 0x10, SHOW_ENTITY: 0x20,
    SHOW_PROCESSING_INSTRUCTION: 0x40, SHOW_COMMENT: 0x80, SHOW_DOCUMENT: 0x100, SHOW_DOCUMENT_TYPE: 0x200,
    SHOW_DOCUMENT_FRAGMENT: 0x400, SHOW_NOTATION: 0x800};
  lazy.NodeFilter = function () {
    NodeFilter = create(Object.prototype);
    Object.keys(filterConstants).forEach(function (key) {
      defineProperty(NodeFilter, key, {value: filterConstants[key], enumerable: true});
    });
    return NodeFilter;
  };
  ['Image', 'Option', 'Audio'].forEach(function (name) {
    var tag = name === 'Image' ? 'img' : name === 'Option' ? 'option' : 'audio';
    var base = name === 'Image' ? 'HTMLImageElement' : name === 'Option' ? 'HTMLOptionElement' : 'HTMLAudioElement';
    var ctor = nativeFn(function (a, b, c, d) {
      if (new.target === undefined) throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator.");
      var element = documentEngine.createElement(tag);
      if (name === 'Image') {
        if (a !== undefined) element.setAttribute('width', '' + (a >>> 0));
        if (b !== undefined) element.setAttribute('height', '' + (b >>> 0));
      } else if (name === 'Option') {
        if (a !== undefined && a !== '') element.appendChild(documentEngine.createTextNode('' + a));
        if (b !== undefined) element.setAttribute('value', '' + b);
        if (c) element.setAttribute('selected', '');
        if (d) element.selected = true;
      } else if (a !== undefined) {
        element.setAttribute('preload', 'auto');
        element.setAttribute('src', '' + a);
      }
      return wrap(element);
    }, name);
    lazy[name] = function () {
      defineProperty(ctor, 'prototype', {value: bindings.iface(base).proto});
      return ctor;
    };
  });
  function lazyGlobal(name) {
    var make = lazy[name];
    var made;
    if (make) made = make();
    else if (bindings.has(name)) made = bindings.iface(name).ctor;
    else return undefined;
    // A module's accessor (performance, crypto) stays as it is.
    if (!apply(hasOwn, global, [name])) value(global, name, made);
    return made;
  }

  // --- the window's event handlers and errors ---
  var windowHandlers = ('abort afterprint beforeprint beforeunload blur cancel canplay canplaythrough change click ' +
    'close contextmenu cuechange dblclick drag dragend dragenter dragleave dragover dragstart drop durationchange ' +
    'emptied ended error focus hashchange input invalid keydown keypress keyup languagechange load loadeddata ' +
    'loadedmetadata loadstart message messageerror mousedown mouseenter mouseleave mousemove mouseout mouseover ' +
    'mouseup mousewheel offline online orientationchange pagehide pageshow pause play playing pointercancel ' +
    'pointerdown pointerenter pointerleave pointermove pointerout pointerover pointerup popstate progress ' +
    'ratechange rejectionhandled reset resize scroll seeked seeking select stalled storage submit suspend ' +
    'timeupdate toggle touchcancel touchend touchmove touchstart transitionend unhandledrejection unload ' +
    'volumechange waiting wheel animationend animationstart animationiteration').split(' ');
  // The window's "on..." slots: its own data properties, read when its events fire.
  windowHandlers.forEach(function (type) {
    defineProperty(global, 'on' + type, {value: null, writable: true, enumerable: true, configurable: true});
  });

  function describe(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error || (value && typeof value === 'object' && typeof value.message === 'string' &&
                                   typeof value.name === 'string' && 'stack' in value)) {
      var text = value.name + ': ' + value.message;
      var stack = typeof value.stack === 'string' ? value.stack : '';
      return stack ? text + '\n' + stack : text;
    }
    if (value !== null && typeof value === 'object') {
      try {
        var json = stringify(value);
        if (json !== undefined) return json;
      } catch (e) {}
    }
    try {
      return String(value);
    } catch (e) {
      return Object.prototype.toString.call(value);
    }
  }
  // An error no code caught: the window's "error" event, then (unless a
  // handler took it) the log.
  var reporting = false;
  function reportError(error, message, filename, lineno, colno, quiet) {
    var text = message !== undefined ? message : (error instanceof Error ? 'Uncaught ' + error.name + ': ' + error.message
                                                                          : 'Uncaught ' + describe(error));
    var init = port.newObject();
    init.cancelable = true;
    init.message = '' + text;
    init.filename = filename === undefined ? '' : '' + filename;
    init.lineno = lineno >>> 0;
    init.colno = colno >>> 0;
    init.error = error;
    var shown = true;
    // An error thrown while the page hears of another is logged, not fired again.
    if (!reporting) {
      reporting = true;
      try {
        shown = port.fire(windowEngine, 'error', init, 'ErrorEvent');
      } catch (e) {
        shown = true;
      } finally {
        reporting = false;
      }
    }
    if (shown && !quiet) native.report(describe(error));
    return shown;
  }
  function reportRejection(promise, reason) {
    var init = port.newObject();
    init.cancelable = true;
    init.promise = promise;
    init.reason = reason;
    var shown = port.fire(windowEngine, 'unhandledrejection', init, 'PromiseRejectionEvent');
    if (shown) native.console('error', 'Unhandled Promise Rejection: ' + describe(reason));
  }
  fn(global, 'reportError', function reportError_(error) { reportError(error); });

  // --- location, history, navigator and console: made when first read ---
  var Location = nativeFn(function Location() { throw new TypeError('Illegal constructor'); }, 'Location');
  defineProperty(Location.prototype, Symbol.toStringTag, {value: 'Location', configurable: true});
  function navigate(target, kind) { native.navigate('' + target, kind || 'assign'); }
  var location = null;
  function theLocation() {
    if (location) return location;
    location = create(Location.prototype);
    accessor(location, 'href', function () { return native.url(); }, function (target) { navigate(target); });
    ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'].forEach(function (part) {
      accessor(location, part, function () { return native.urlPart(part); }, function (text) {
        var target = native.withPart(part, '' + text);
        if (target) navigate(target);
      });
    });
    accessor(location, 'origin', function () { return native.urlPart('origin'); });
    fn(location, 'assign', function assign(target) { navigate(target); });
    fn(location, 'replace', function replace(target) { navigate(target, 'replace'); });
    fn(location, 'reload', function reload() { native.navigate('', 'reload'); });
    fn(location, 'toString', function toString() { return native.url(); });
    fn(location, 'valueOf', function valueOf() { return location; });
    value(location, 'ancestorOrigins', create(Object.prototype));
    Object.preventExtensions(location);
    return location;
  }
  lazy.Location = function () { return Location; };
  defineProperty(global, 'location', {get: nativeFn(function () { return theLocation(); }, 'get location'),
                                      set: nativeFn(function (target) { navigate(target); }, 'set location'),
                                      enumerable: true, configurable: false});
  bindings.own.HTMLScriptElement = function (proto, ctor) {
    fn(ctor, 'supports', function supports(type) {
      type = '' + type;
      return type === 'classic' || type === 'module' || type === 'importmap';
    });
  };
  bindings.own.Document = function (proto) {
    accessor(proto, 'location', function () {
      return implOf(this) === documentEngine ? theLocation() : null;
    }, function (target) { if (implOf(this) === documentEngine) navigate(target); });
  };

  // --- history ---
  var History = nativeFn(function History() { throw new TypeError('Illegal constructor'); }, 'History');
  defineProperty(History.prototype, Symbol.toStringTag, {value: 'History', configurable: true});
  var history = null;
  var stateCache = {json: undefined, value: null};
  function currentState() {
    var json = native.historyState();
    if (json !== stateCache.json) {
      stateCache.json = json;
      stateCache.value = json === '' ? null : parse(json);
    }
    return stateCache.value;
  }
  // A state is cloned as structuredClone clones (functions and nodes refused,
  // Dates and Maps kept while the page stays), and kept as JSON for the
  // history entry, which is what a later visit of the entry reads.
  function changeState(data, url, replace, name) {
    var json;
    if (!services.cloneFor) lazyGlobal('structuredClone');
    var state = data === undefined ? null : services.cloneFor(name + "' on 'History")(data);
    try {
      json = stringify(state);
    } catch (e) {
      throw new (bindings.iface('DOMException').ctor)("Failed to execute '" + name + "' on 'History': " + e.message, 'DataCloneError');
    }
    if (json === undefined) json = 'null';
    var failure = native.changeHistory(json, url === undefined || url === null ? '' : '' + url,
                                       url === undefined || url === null, !!replace);
    if (failure) {
      throw new (bindings.iface('DOMException').ctor)("Failed to execute '" + name + "' on 'History': " + failure, 'SecurityError');
    }
    stateCache.json = json;
    stateCache.value = json === 'null' ? null : state;
  }
  function theHistory() {
    if (history) return history;
    history = create(History.prototype);
    accessor(history, 'length', function () { return native.historyLength(); });
    accessor(history, 'state', function () { return currentState(); });
    accessor(history, 'scrollRestoration', function () { return 'auto'; }, function () {});
    fn(history, 'pushState', function pushState(data, title, url) { changeState(data, url, false, 'pushState'); });
    fn(history, 'replaceState', function replaceState(data, title, url) { changeState(data, url, true, 'replaceState'); });
    fn(history, 'back', function back() { native.traverse(-1); });
    fn(history, 'forward', function forward() { native.traverse(1); });
    fn(history, 'go', function go(delta) { native.traverse(delta === undefined ? 0 : delta | 0); });
    return history;
  }
  lazy.History = function () { return History; };
  accessor(global, 'history', function () { return theHistory(); });

  // --- navigator and the screen ---
  var Navigator = nativeFn(function Navigator() { throw new TypeError('Illegal constructor'); }, 'Navigator');
  defineProperty(Navigator.prototype, Symbol.toStringTag, {value: 'Navigator', configurable: true});
  var navigator = null;
  function theNavigator() {
    if (navigator) return navigator;
    navigator = create(Navigator.prototype);
    // The user's languages as the system gives them; no network monitor, so always on line.
    var languages = Object.freeze(native.languages());
    var navigatorFacts = {userAgent: userAgent, appName: 'Netscape', appCodeName: 'Mozilla', product: 'Gecko',
      vendor: 'Apple Computer, Inc.', platform: 'iPhone', language: languages[0], cookieEnabled: false, onLine: true,
      maxTouchPoints: 5, hardwareConcurrency: 2, doNotTrack: null, pdfViewerEnabled: false, webdriver: false};
    navigatorFacts.appVersion = userAgent.replace(/^Mozilla\//, '');
    Object.keys(navigatorFacts).forEach(function (key) {
      accessor(navigator, key, function () { return navigatorFacts[key]; });
    });
    accessor(navigator, 'languages', function () { return languages; });
    fn(navigator, 'javaEnabled', function javaEnabled() { return false; });
    return navigator;
  }
  lazy.Navigator = function () { return Navigator; };
  accessor(global, 'navigator', theNavigator);
  accessor(global, 'clientInformation', theNavigator);
  function viewport() { return native.viewport(); }
  accessor(global, 'innerWidth', function () { return viewport()[0]; });
  accessor(global, 'innerHeight', function () { return viewport()[1]; });
  accessor(global, 'outerWidth', function () { return viewport()[0]; });
  accessor(global, 'outerHeight', function () { return viewport()[1]; });
  accessor(global, 'devicePixelRatio', function () { return viewport()[2]; });
  var scroll = {x: 0, y: 0};
  ['scrollX', 'pageXOffset'].forEach(function (name) { accessor(global, name, function () { return scroll.x; }); });
  ['scrollY', 'pageYOffset'].forEach(function (name) { accessor(global, name, function () { return scroll.y; }); });
  // A move fires one "scroll" at the document (bubbling to the window) after
  // the script, however many moves it made, as browsers at their next frame.
  var scrollPending = false;
  function fireScroll() {
    scrollPending = false;
    var init = port.newObject();
    init.bubbles = true;
    port.fire(documentEngine, 'scroll', init);
  }
  function scrollTo(x, y) {
    if (x !== null && typeof x === 'object') { y = x.top; x = x.left; }
    var before = scroll.x + ',' + scroll.y;
    if (x !== undefined && isFinite(x)) scroll.x = Math.max(0, +x);
    if (y !== undefined && isFinite(y)) scroll.y = Math.max(0, +y);
    if (before !== scroll.x + ',' + scroll.y && !scrollPending) {
      scrollPending = true;
      native.addTimer(fireScroll, 0, [], false);
    }
  }
  fn(global, 'scrollTo', scrollTo);
  fn(global, 'scroll', scrollTo);
  fn(global, 'scrollBy', function scrollBy(x, y) {
    if (x !== null && typeof x === 'object') { y = x.top; x = x.left; }
    scrollTo(scroll.x + (+x || 0), scroll.y + (+y || 0));
  });
  fn(global, 'getComputedStyle', function getComputedStyle(element) {
    var engine = bindings.engineOf(element);
    if (engine === undefined || engine.nodeType !== 1) {
      throw new TypeError("Failed to execute 'getComputedStyle' on 'Window': parameter 1 is not of type 'Element'.");
    }
    return wrap(port.computedStyle(engine));
  });
  fn(global, 'focus', function focus() {});
  fn(global, 'blur', function blur() {});
  fn(global, 'stop', function stop() {});
  fn(global, 'print', function print() {});

  // --- console ---
  var console = null;
  var groupDepth = 0;
  var counters = create(null);
  var timersByLabel = create(null);
  function write(level, args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) parts.push(describe(args[i]));
    var text = parts.join(' ');
    if (groupDepth) text = new Array(groupDepth + 1).join('  ') + text;
    native.console(level, text);
  }
  function theConsole() {
    if (console) return console;
    console = {};
    ['log', 'info', 'debug', 'warn', 'error', 'trace', 'dirxml'].forEach(function (level) {
      fn(console, level, function () {
        var args = arguments;
        if (level === 'trace') {
          var stack = (new Error().stack || '').split('\n').slice(1).join('\n');
          write('log', [args.length ? 'Trace:' : 'Trace'].concat(Array.prototype.slice.call(args),
                                                                 stack ? ['\n' + stack] : []));
          return;
        }
        write(level === 'dirxml' ? 'log' : level, args);
      });
    });
    fn(console, 'dir', function dir(object) { write('log', [object]); });
    fn(console, 'assert', function assert(condition) {
      if (condition) return;
      var rest = Array.prototype.slice.call(arguments, 1);
      write('error', ['Assertion failed' + (rest.length ? ':' : '')].concat(rest));
    });
    fn(console, 'group', function group() {
      if (arguments.length) write('log', arguments);
      groupDepth++;
    });
    fn(console, 'groupCollapsed', function groupCollapsed() {
      if (arguments.length) write('log', arguments);
      groupDepth++;
    });
    fn(console, 'groupEnd', function groupEnd() { if (groupDepth) groupDepth--; });
    fn(console, 'count', function count(label) {
      label = label === undefined ? 'default' : '' + label;
      counters[label] = (counters[label] || 0) + 1;
      write('log', [label + ': ' + counters[label]]);
    });
    fn(console, 'countReset', function countReset(label) { counters[label === undefined ? 'default' : '' + label] = 0; });
    fn(console, 'time', function time(label) { timersByLabel[label === undefined ? 'default' : '' + label] = native.now(); });
    function elapsed(label, end) {
      label = label === undefined ? 'default' : '' + label;
      if (!(label in timersByLabel)) { write('warn', ["Timer '" + label + "' does not exist"]); return; }
      write('log', [label + ': ' + (native.now() - timersByLabel[label]) + 'ms']);
      if (end) delete timersByLabel[label];
    }
    fn(console, 'timeEnd', function timeEnd(label) { elapsed(label, true); });
    fn(console, 'timeLog', function timeLog(label) { elapsed(label, false); });
    fn(console, 'clear', function clear() {});
    fn(console, 'table', function table(data) {
      if (data === null || typeof data !== 'object') { write('log', arguments); return; }
      var rows = [];
      Object.keys(data).forEach(function (key) {
        var row = data[key];
        var cells = row !== null && typeof row === 'object'
          ? Object.keys(row).map(function (column) { return column + ': ' + describe(row[column]); }).join(', ')
          : describe(row);
        rows.push(key + ' | ' + cells);
      });
      write('log', ['(index) | values'].concat(rows.length ? [rows.join('\n')] : []));
    });
    value(global, 'console', console);
    return console;
  }
  defineProperty(global, 'console', {get: function () { return theConsole(); },
    set: function (replacement) { value(global, 'console', replacement); }, enumerable: false, configurable: true});

  // --- timers ---
  fn(global, 'setTimeout', function setTimeout(callback, delay) {
    return native.addTimer(callback, +delay || 0, Array.prototype.slice.call(arguments, 2), false);
  });
  fn(global, 'setInterval', function setInterval(callback, delay) {
    return native.addTimer(callback, +delay || 0, Array.prototype.slice.call(arguments, 2), true);
  });
  fn(global, 'clearTimeout', function clearTimeout(id) { native.clearTimer(+id || 0); });
  fn(global, 'clearInterval', function clearInterval(id) { native.clearTimer(+id || 0); });

  // Inline handlers ("onclick=...") are compiled with the scope browsers give
  // them: the element, its form, the document, then the window.
  var compile = (0, eval)('(function (__body, __element, __form, __document) {' +
    ' with (__document) with (__form || {}) with (__element)' +
    ' return eval("(function (event) {\\n" + __body + "\\n})"); })');

  // The web APIs beyond the DOM, one module each (fetch, storage, frames...).
  // A module defines its names on the window or in `lazy` (built when the
  // page first names them), so a document that never uses one pays nothing.
  // What a module answers the web view through the window's hooks.
  var moduleHooks = create(null);
  var services = {
    hooks: moduleHooks,
    port: port, global: global, native: native, bindings: bindings, lazy: lazy,
    value: value, accessor: accessor, fn: fn, nativeFn: nativeFn, wrap: wrap, engineOf: bindings.engineOf,
    windowEngine: windowEngine, documentEngine: documentEngine,
    reportError: function (error) { reportError(error); },
    reportErrorAt: function (error, filename, line, column) { reportError(error, undefined, filename, line, column); },
    describe: describe,
    domException: function (message, name) { return new (bindings.iface('DOMException').ctor)(message, name); },
    // What the byte APIs give fetch and XMLHttpRequest (Bodies.js).
    bodies: create(null)
  };
  // A module whose every name the page reaches through the window is
  // installed when the page first names one of `names`: a document that
  // never does links none of its code and makes none of the built-ins it
  // keeps (typed arrays, iterators...), which each realm makes on first use.
  // Their code is a script of its own (page/Modules.entry.js), which a realm
  // evaluates only then.
  var moduleScript = null;
  function deferred(names) {
    var modules = [].slice.call(arguments, 1);
    var installed = false;
    function installAll() {
      if (installed) return;
      installed = true;
      if (!moduleScript) moduleScript = native.pageModules();
      modules.forEach(function (name) { moduleScript[name](services); });
    }
    return function () {
      names.forEach(function (name) {
        var mine = lazy[name] = function () {
          installAll();
          var own = Reflect.getOwnPropertyDescriptor(global, name);
          if (own) return 'value' in own ? own.value : apply(own.get, global, []);
          return lazy[name] === mine ? undefined : lazy[name]();
        };
      });
      return installAll;
    };
  }
  // XMLHttpRequest asks the byte APIs for its bodies (the "bodies" hook).
  var bodiesAndFetch = deferred(['Blob', 'File', 'FileReader', 'FormData', 'TextEncoder', 'TextDecoder', 'atob',
                                 'btoa', 'Headers', 'Request', 'Response', 'fetch'],
                                'Bodies', 'Fetch');
  var webAPIs = [
    require('./URLs'),
    deferred(['structuredClone'], 'Clone'),
    require('./Selection'),
    deferred(['DOMParser', 'XMLSerializer'], 'Documents'),
    require('./Images'),
    require('./Dialogs'),
    deferred(['Crypto', 'crypto'], 'Crypto'),
    bodiesAndFetch,
    require('./Storage'),
    deferred(['Performance', 'PerformanceEntry', 'PerformanceMark', 'PerformanceMeasure', 'performance',
              'requestAnimationFrame', 'cancelAnimationFrame', 'queueMicrotask'], 'Frames'),
    require('./Viewport'),
    deferred(['MediaQueryList', 'Screen', 'ScreenOrientation', 'matchMedia', 'screen', 'orientation'], 'Media'),
    deferred(['MutationObserver', 'MutationRecord', 'WebKitMutationObserver'], 'MutationObserver'),
  ];
  var installBodies;
  webAPIs.forEach(function (installAPI) {
    var installer = installAPI(services);
    if (installAPI === bodiesAndFetch) installBodies = installer;
  });

  // Module scripts and import() (ModuleLoader.js), made when a document
  // first has one.
  var moduleLoader = null;
  function modules() {
    if (!moduleLoader) {
      if (!moduleScript) moduleScript = native.pageModules();
      moduleLoader = moduleScript.ModuleLoader(services);
    }
    return moduleLoader;
  }
  var mayImport = /\bimport\s*(\(|\/[*\/])/;
  function withImports(text) { return mayImport.test(text) ? native.rewriteScript(text, native.url()) : text; }

  // What the engine and the web view call.
  var hooks = {
    wrap: wrap,
    report: function (error) { reportError(error); },
    reportException: function (error, message, filename, line, column) {
      return reportError(error, message, filename, line, column, true);
    },
    reportRejection: reportRejection,
    followLink: function (href) {
      // A "javascript:" link runs its script in the page instead of navigating.
      var script = /^[\s]*javascript:/i.exec(href);
      if (!script) return native.navigate('' + href, 'link');
      try {
        (0, eval)(withImports(decodeURIComponent(('' + href).slice(script[0].length))));
      } catch (error) {
        reportError(error);
      }
    },
    submitForm: function (method, action, body) { native.submitForm(method, action, body); },
    scriptInserted: function (element) { native.scriptInserted(element); },
    styleSheetInserted: function (element) { native.styleSheetInserted(element); },
    compileHandler: function (body, element, form, document) {
      try {
        return compile(withImports(body), wrap(element), form ? wrap(form) : null, wrap(document));
      } catch (error) {
        reportError(error);
        return null;
      }
    },
    fire: function (type, init, className) { return port.fire(windowEngine, type, init, className); },
    hashChanged: function (oldURL, newURL) {
      var init = port.newObject();
      init.oldURL = oldURL;
      init.newURL = newURL;
      port.fire(windowEngine, 'hashchange', init, 'HashChangeEvent');
    },
    popState: function () {
      var init = port.newObject();
      init.state = currentState();
      port.fire(windowEngine, 'popstate', init, 'PopStateEvent');
    },
    engineOf: bindings.engineOf,
    imageRequested: function (element, request) { services.imageRequested(element, request); },
    lazyGlobal: lazyGlobal,
    lazyNames: function () {
      var names = Object.keys(lazy);
      var interfaces = port.interfaces;
      for (var i = 0; i < interfaces.length; i++) names.push('' + interfaces[i].name);
      return names;
    },
    ownHandler: bindings.ownHandler,
    setOwnHandler: bindings.setOwnHandler,
    bodies: function (operation, a, b) {
      installBodies();
      var made = services.bodies[operation];
      return made ? made(a, b) : undefined;
    },
    modules: function (operation, a, b, c, d) { return modules()[operation](a, b, c, d); },
    // A classic script's import(): a function of the window the page can
    // neither replace nor enumerate.
    installImport: function () {
      defineProperty(global, '__kestraneImport', {value: nativeFn(function (specifier, base) {
        return modules().importFrom(specifier, base);
      }, 'import')});
    },
    viewportWidth: function () { return viewport()[0]; },
    viewportHeight: function () { return viewport()[1]; }
  };
  Object.keys(moduleHooks).forEach(function (name) { hooks[name] = moduleHooks[name]; });
  return hooks;
};
