// Events: targets, the event classes and their dispatch. Listeners are the
// page's own functions; they are called with the page's objects for the
// target and the event (the document's hooks wrap them), never with the
// library's.
'use strict';

var impl = require('domino/lib/impl');
var eventsModule = require('domino/lib/events');
var Hooks = require('./Hooks');
var Mutations = require('./Mutations');

var Event = impl.Event;
var UIEvent = impl.UIEvent;
var MouseEvent = impl.MouseEvent;
var CustomEvent = impl.CustomEvent;
var ETProto = Object.getPrototypeOf(impl.Node.prototype);
var DOMException = impl.DOMException;
var defineProperty = Object.defineProperty;

function captureOf(options) {
  return typeof options === 'object' && options !== null ? !!options.capture : !!options;
}

// A listener or handler that throws is reported (the page's "error" event
// and the log) and the next one runs.
// The page's code runs outside any change of the tree under way (an event
// fired inside one): what it changes is reported as its own.
function call(hooks, callback, receiver, event, pageTarget) {
  return Mutations.outside(function () {
    try {
      if (typeof callback === 'function') return callback.call(pageTarget, event);
      if (callback && typeof callback === 'object') {
        var handle = callback.handleEvent;
        if (typeof handle === 'function') return handle.call(callback, event);
      }
    } catch (error) {
      if (hooks) hooks.report(error);
    }
    return undefined;
  });
}

function listenerList(target, type) {
  var listeners = target._listeners;
  return listeners ? listeners[type] : undefined;
}

var EventTarget = function EventTarget() {};
EventTarget.prototype = ETProto;
defineProperty(ETProto, 'constructor', {value: EventTarget, writable: true, configurable: true});

ETProto.addEventListener = function addEventListener(type, listener, options) {
  if (listener === null || listener === undefined) return;
  if (typeof listener !== 'function' && typeof listener !== 'object') return;
  type = String(type);
  var capture = captureOf(options);
  var once = false, passive = false, signal = null;
  if (typeof options === 'object' && options !== null) {
    once = !!options.once;
    passive = !!options.passive;
    signal = options.signal || null;
    if (signal && signal.aborted === true) return;
  }
  if (!this._listeners) defineProperty(this, '_listeners', {value: Object.create(null), writable: true});
  var list = this._listeners[type] || (this._listeners[type] = []);
  for (var i = 0; i < list.length; i++) {
    if (list[i].listener === listener && list[i].capture === capture) return;
  }
  var entry = {listener: listener, capture: capture, once: once, passive: passive, removed: false};
  list.push(entry);
  // The page gives its own signal object: the engine's behind it is told,
  // and no engine function ever goes to the page's side.
  var hooks = signal ? Hooks.of(this) : null;
  var engineSignal = hooks && signal ? hooks.engineOf(signal) : null;
  if (engineSignal && typeof engineSignal._addAbortAlgorithm === 'function') {
    var target = this;
    engineSignal._addAbortAlgorithm(function () { target.removeEventListener(type, listener, capture); });
  }
};

ETProto.removeEventListener = function removeEventListener(type, listener, options) {
  var list = listenerList(this, String(type));
  if (!list) return;
  var capture = captureOf(options);
  for (var i = 0; i < list.length; i++) {
    if (list[i].listener === listener && list[i].capture === capture) {
      list[i].removed = true;
      list.splice(i, 1);
      return;
    }
  }
};

// An "on..." handler: once the page has an object for the target, the slot
// is that object's own property (what the page set, or the content
// attribute's handler compiled there); before, the library keeps it.
ETProto._setEventHandler = function _setEventHandler(type, handler) {
  var hooks = this.__kestranePage !== undefined ? Hooks.of(this) : null;
  if (hooks) {
    if (handler instanceof Hooks.LazyHandler) handler = handler.compile();
    hooks.setOwnHandler(this, type, handler);
    return;
  }
  if (!this._handlers) defineProperty(this, '_handlers', {value: Object.create(null), writable: true, configurable: true});
  this._handlers[type] = handler;
};

ETProto._getEventHandler = function _getEventHandler(type) {
  var hooks = this.__kestranePage !== undefined ? Hooks.of(this) : null;
  if (hooks) {
    var own = hooks.ownHandler(this, type);
    if (own !== undefined) return own;
  }
  var handler = this._handlers && this._handlers[type];
  if (!handler) return null;
  if (handler instanceof Hooks.LazyHandler) {
    handler = handler.compile();
    this._handlers[type] = handler;
  }
  return handler;
};

// The handlers the library kept for a target the page now has an object
// for, compiled, and forgotten here: the page's object holds them from now.
ETProto._takeEventHandlers = function _takeEventHandlers() {
  var handlers = this._handlers;
  var taken = Object.create(null);
  if (!handlers) return taken;
  this._handlers = undefined;
  Object.keys(handlers).forEach(function (type) {
    var handler = handlers[type];
    if (handler instanceof Hooks.LazyHandler) handler = handler.compile();
    if (handler) taken[type] = handler;
  });
  return taken;
};

function invoke(target, event, phase, hooks) {
  var type = event.type;
  var pageTarget = hooks ? hooks.wrap(target) : target;
  var pageEvent = hooks ? hooks.wrap(event) : event;
  event.currentTarget = target;
  if (phase !== Event.CAPTURING_PHASE) {
    var handler = target._getEventHandler(type);
    if (handler) {
      var result;
      if (type === 'error' && target._kestraneIsWindow && event instanceof impl.ErrorEvent && typeof handler === 'function') {
        // The window's onerror takes the error's parts, and true cancels it.
        try {
          result = handler.call(pageTarget, event.message, event.filename, event.lineno, event.colno,
                                hooks ? hooks.wrap(event.error) : event.error);
        } catch (error) {
          if (hooks) hooks.report(error);
        }
        if (result === true) event._preventDefault();
      } else {
        result = call(hooks, handler, target, pageEvent, pageTarget);
        if (result === false) event._preventDefault();
      }
    }
  }
  var list = listenerList(target, type);
  if (!list || !list.length) return;
  list = list.slice();
  for (var i = 0; i < list.length; i++) {
    if (event._immediatePropagationStopped) return;
    var entry = list[i];
    if (entry.removed) continue;
    if ((phase === Event.CAPTURING_PHASE && !entry.capture) || (phase === Event.BUBBLING_PHASE && entry.capture)) {
      continue;
    }
    if (entry.once) target.removeEventListener(type, entry.listener, entry.capture);
    event._inPassiveListener = entry.passive;
    call(hooks, entry.listener, target, pageEvent, pageTarget);
    event._inPassiveListener = false;
  }
}

// The targets an event passes, from the target up: its ancestors, the
// document, then the window (which "load" does not reach).
function pathOf(target, event) {
  var path = [target];
  var node = target;
  while (node) {
    var parent = node.parentNode;
    if (!parent && node.nodeType === 11 && node._host) parent = node._host;
    if (!parent) break;
    path.push(parent);
    node = parent;
  }
  var top = path[path.length - 1];
  if (top.nodeType === 9 && top._kestraneWindow && event.type !== 'load') path.push(top._kestraneWindow);
  return path;
}

ETProto._dispatchEvent = function _dispatchEvent(event, trusted) {
  if (!event || !(event instanceof Event) || !event._initialized || event._dispatching) {
    throw new DOMException(DOMException.INVALID_STATE_ERR);
  }
  var hooks = Hooks.of(this);
  event.isTrusted = !!trusted;
  event._dispatching = true;
  event.target = this;
  var path = pathOf(this, event);
  event._path = path;
  var i;
  event.eventPhase = Event.CAPTURING_PHASE;
  for (i = path.length - 1; i > 0 && !event._propagationStopped; i--) invoke(path[i], event, Event.CAPTURING_PHASE, hooks);
  // At the target, its capturing listeners run first, then the others.
  if (!event._propagationStopped) {
    event.eventPhase = Event.AT_TARGET;
    invoke(this, event, Event.CAPTURING_PHASE, hooks);
    if (!event._propagationStopped) invoke(this, event, Event.BUBBLING_PHASE, hooks);
  }
  if (event.bubbles) {
    event.eventPhase = Event.BUBBLING_PHASE;
    for (i = 1; i < path.length && !event._propagationStopped; i++) invoke(path[i], event, Event.BUBBLING_PHASE, hooks);
  }
  event._dispatching = false;
  event._propagationStopped = event._immediatePropagationStopped = false;
  event._path = null;
  event.eventPhase = 0;
  event.currentTarget = null;
  var allowed = !event.defaultPrevented;
  if (this._activationBehaviour) this._activationBehaviour(event, allowed);
  return allowed;
};

ETProto.dispatchEvent = function dispatchEvent(event) {
  if (!(event instanceof Event)) throw new TypeError("Failed to execute 'dispatchEvent': parameter 1 is not of type 'Event'.");
  return this._dispatchEvent(event, false);
};

// --- the event classes ---
var EventProto = Event.prototype;
EventProto._preventDefault = function () {
  if (this.cancelable && !this._inPassiveListener) this.defaultPrevented = true;
};
defineProperty(EventProto, 'preventDefault', {value: function preventDefault() { this._preventDefault(); },
                                              writable: true, configurable: true});
defineProperty(EventProto, 'composedPath', {configurable: true, writable: true, value: function composedPath() {
  return this._path && this._dispatching ? this._path.slice() : [];
}});
defineProperty(EventProto, 'srcElement', {configurable: true, get: function () { return this.target; }});
defineProperty(EventProto, 'composed', {configurable: true, get: function () { return !!this._composed; }});
defineProperty(EventProto, 'returnValue', {configurable: true,
  get: function () { return !this.defaultPrevented; },
  set: function (value) { if (!value) this._preventDefault(); }});
defineProperty(EventProto, 'cancelBubble', {configurable: true,
  get: function () { return !!this._propagationStopped; },
  set: function (value) { if (value) this._propagationStopped = true; }});

// Fields every event class starts with, and the classes the library lacks.
function defineEvent(name, Parent, fields) {
  var Class = function () {
    Parent.call(this);
    for (var key in fields) this[key] = fields[key];
  };
  defineProperty(Class, 'name', {value: name});
  Class.prototype = Object.create(Parent.prototype, {constructor: {value: Class, writable: true, configurable: true}});
  eventsModule[name] = Class;
  impl[name] = Class;
  return Class;
}

defineProperty(UIEvent.prototype, 'which', {configurable: true, get: function () {
  if (this._which !== undefined) return this._which;
  if (this instanceof impl.KeyboardEvent) return this.keyCode || this.charCode || 0;
  if (this instanceof MouseEvent) return this.button + 1;
  return 0;
}, set: function (value) { this._which = value; }});
['pageX', 'x'].forEach(function (name) {
  defineProperty(MouseEvent.prototype, name, {configurable: true, get: function () { return this.clientX; }});
});
['pageY', 'y'].forEach(function (name) {
  defineProperty(MouseEvent.prototype, name, {configurable: true, get: function () { return this.clientY; }});
});
['offsetX', 'offsetY', 'movementX', 'movementY'].forEach(function (name) {
  defineProperty(MouseEvent.prototype, name, {configurable: true, writable: true, value: 0});
});

var KeyboardEvent = defineEvent('KeyboardEvent', UIEvent, {key: '', code: '', location: 0, ctrlKey: false,
  shiftKey: false, altKey: false, metaKey: false, repeat: false, isComposing: false, charCode: 0, keyCode: 0});
KeyboardEvent.prototype.getModifierState = MouseEvent.prototype.getModifierState;
KeyboardEvent.prototype.initKeyboardEvent = function (type, bubbles, cancelable, view, key, location, ctrlKey,
                                                      altKey, shiftKey, metaKey) {
  this.initEvent(type, bubbles, cancelable);
  this.view = view || null;
  this.key = String(key || '');
  this.location = location >>> 0;
  this.ctrlKey = !!ctrlKey; this.altKey = !!altKey; this.shiftKey = !!shiftKey; this.metaKey = !!metaKey;
};
defineEvent('FocusEvent', UIEvent, {relatedTarget: null});
defineEvent('InputEvent', UIEvent, {data: null, isComposing: false, inputType: '', dataTransfer: null});
defineEvent('CompositionEvent', UIEvent, {data: ''});
defineEvent('TouchEvent', UIEvent, {touches: null, targetTouches: null, changedTouches: null, altKey: false,
  metaKey: false, ctrlKey: false, shiftKey: false});
defineEvent('PointerEvent', MouseEvent, {pointerId: 0, width: 1, height: 1, pressure: 0, tangentialPressure: 0,
  tiltX: 0, tiltY: 0, twist: 0, pointerType: '', isPrimary: false});
defineEvent('WheelEvent', MouseEvent, {deltaX: 0, deltaY: 0, deltaZ: 0, deltaMode: 0});
defineEvent('ErrorEvent', Event, {message: '', filename: '', lineno: 0, colno: 0, error: null});
defineEvent('PromiseRejectionEvent', Event, {promise: null, reason: undefined});
defineEvent('HashChangeEvent', Event, {oldURL: '', newURL: ''});
defineEvent('PopStateEvent', Event, {state: null});
defineEvent('StorageEvent', Event, {key: null, oldValue: null, newValue: null, url: '', storageArea: null});
defineEvent('PageTransitionEvent', Event, {persisted: false});
defineEvent('AnimationEvent', Event, {animationName: '', elapsedTime: 0, pseudoElement: ''});
defineEvent('TransitionEvent', Event, {propertyName: '', elapsedTime: 0, pseudoElement: ''});
defineEvent('SubmitEvent', Event, {submitter: null});
CustomEvent.prototype.initCustomEvent = function (type, bubbles, cancelable, detail) {
  this.initEvent(type, bubbles, cancelable);
  this.detail = detail === undefined ? null : detail;
};
defineProperty(CustomEvent.prototype, 'detail', {configurable: true, writable: true, value: null});
defineProperty(UIEvent.prototype, 'view', {configurable: true, writable: true, value: null});
defineProperty(UIEvent.prototype, 'detail', {configurable: true, writable: true, value: 0});

// document.createEvent by its historical names.
var createEventNames = {event: 'Event', events: 'Event', htmlevents: 'Event', svgevents: 'Event',
  customevent: 'CustomEvent', uievent: 'UIEvent', uievents: 'UIEvent', mouseevent: 'MouseEvent',
  mouseevents: 'MouseEvent', keyboardevent: 'KeyboardEvent', keyevents: 'KeyboardEvent', focusevent: 'FocusEvent',
  touchevent: 'TouchEvent', hashchangeevent: 'HashChangeEvent', compositionevent: 'CompositionEvent',
  textevent: 'CompositionEvent', popstateevent: 'PopStateEvent', errorevent: 'ErrorEvent',
  storageevent: 'StorageEvent'};
impl.Document.prototype.createEvent = function createEvent(name) {
  var className = createEventNames[String(name).toLowerCase()];
  if (!className) throw new DOMException(DOMException.NOT_SUPPORTED_ERR);
  var event = new impl[className]();
  event._initialized = false;
  return event;
};

// An event made by a page's `new`: its type and the fields of its class's
// dictionary (the page's side has read and converted them).
function makeEvent(Class, type, init) {
  var event = new Class();
  event.type = String(type);
  event.timeStamp = Hooks.now();
  for (var key in init) {
    if (key === 'composed') event._composed = !!init[key];
    else event[key] = init[key];
  }
  return event;
}

// A trusted event the runtime fires: "input", "change", "submit", "load"...
function fire(target, type, init, Class) {
  var event = makeEvent(Class || Event, type, init || {});
  return target._dispatchEvent(event, true);
}

module.exports = {EventTarget: EventTarget, makeEvent: makeEvent, fire: fire};
