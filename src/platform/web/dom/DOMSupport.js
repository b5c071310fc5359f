// The web view's side of the DOM library, run once per virtual machine in the
// library's own context. Called with the library's exports; answers the
// operations the web view uses on every document. The library's interfaces
// are shared by every document of the machine, so once they are complete
// they, and this context's built-ins, are frozen: no page can change what
// another page's DOM calls run.
(function (lib) {
  'use strict';
  var impl = lib.impl;
  var Node = impl.Node;
  var Event = impl.Event;
  var ETProto = Object.getPrototypeOf(Node.prototype);
  var DOMException = impl.DOMException;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var getPrototypeOf = Object.getPrototypeOf;

  function hooksOf(node) {
    var document = node && (node.nodeType === 9 ? node : node.ownerDocument);
    return document ? document._kestrane : null;
  }

  // Reports what a listener threw; the document's hooks log it.
  function report(target, error) {
    var hooks = hooksOf(target && target.nodeType ? target : target && target.document);
    var text = String(error && error.stack ? error + '\n' + error.stack : error);
    if (hooks) hooks.report(text);
  }

  // --- events: options objects, once, and a dispatch that reaches the window
  // and keeps going past a listener that throws ---
  function captureOf(options) {
    return typeof options === 'object' && options !== null ? !!options.capture : !!options;
  }
  function EventTarget() {}
  EventTarget.prototype = ETProto;
  ETProto.constructor = EventTarget;
  ETProto.addEventListener = function addEventListener(type, listener, options) {
    if (!listener) return;
    type = String(type);
    var capture = captureOf(options);
    var once = typeof options === 'object' && options !== null && !!options.once;
    if (!this._listeners) defineProperty(this, '_listeners', {value: Object.create(null), writable: true});
    var list = this._listeners[type] || (this._listeners[type] = []);
    for (var i = 0; i < list.length; i++) {
      if (list[i].listener === listener && list[i].capture === capture) return;
    }
    list.push({listener: listener, capture: capture, once: once});
  };
  ETProto.removeEventListener = function removeEventListener(type, listener, options) {
    var list = this._listeners && this._listeners[String(type)];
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
  function call(target, event, callback, receiver) {
    try {
      if (typeof callback === 'function') return callback.call(receiver, event);
      if (callback && typeof callback.handleEvent === 'function') return callback.handleEvent(event);
    } catch (error) {
      report(target, error);
    }
    return undefined;
  }
  function invoke(target, event) {
    var type = event.type;
    var phase = event.eventPhase;
    event.currentTarget = target;
    var handler = target._handlers && target._handlers[type];
    if (handler && phase !== Event.CAPTURING_PHASE) {
      if (call(target, event, handler, target) === false) event.preventDefault();
    }
    var list = target._listeners && target._listeners[type];
    if (!list) return;
    list = list.slice();
    for (var i = 0; i < list.length; i++) {
      if (event._immediatePropagationStopped) return;
      var entry = list[i];
      if (entry.removed) continue;
      if ((phase === Event.CAPTURING_PHASE && !entry.capture) || (phase === Event.BUBBLING_PHASE && entry.capture)) {
        continue;
      }
      if (entry.once) target.removeEventListener(type, entry.listener, entry.capture);
      call(target, event, entry.listener, target);
    }
  }
  ETProto._dispatchEvent = function _dispatchEvent(event, trusted) {
    if (!event || !event._initialized || event._dispatching) throw new DOMException(DOMException.INVALID_STATE_ERR);
    event.isTrusted = !!trusted;
    event._dispatching = true;
    event.target = this;
    var path = [];
    for (var node = this.parentNode; node; node = node.parentNode) path.push(node);
    var top = path.length ? path[path.length - 1] : this;
    if (top.nodeType === 9 && top !== this && top.defaultView && event.type !== 'load') path.push(top.defaultView);
    else if (top === this && this.nodeType === 9 && this.defaultView && event.type !== 'load') path.push(this.defaultView);
    event.eventPhase = Event.CAPTURING_PHASE;
    for (var i = path.length - 1; i >= 0 && !event._propagationStopped; i--) invoke(path[i], event);
    if (!event._propagationStopped) {
      event.eventPhase = Event.AT_TARGET;
      invoke(this, event);
    }
    if (event.bubbles) {
      event.eventPhase = Event.BUBBLING_PHASE;
      for (var j = 0; j < path.length && !event._propagationStopped; j++) invoke(path[j], event);
    }
    event._dispatching = false;
    event.eventPhase = 0;
    event.currentTarget = null;
    if (event.type === 'click' && !event.defaultPrevented && this.nodeType === 1) activate(this);
    return !event.defaultPrevented;
  };
  ETProto.dispatchEvent = function dispatchEvent(event) { return this._dispatchEvent(event, false); };

  // --- what the library leaves out ---
  var HTMLElementProto = getPrototypeOf(impl.HTMLAnchorElement.prototype);
  var HTMLElement = HTMLElementProto.constructor;
  var dataName = /-([a-z])/g;
  function toAttribute(name) { return 'data-' + String(name).replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); }); }
  function fromAttribute(name) { return name.slice(5).replace(dataName, function (m, c) { return c.toUpperCase(); }); }
  defineProperty(HTMLElementProto, 'dataset', {configurable: true, get: function () {
    if (this._dataset) return this._dataset;
    var element = this;
    var dataset = new Proxy({}, {
      get: function (t, name) { return typeof name === 'string' && element.hasAttribute(toAttribute(name)) ? element.getAttribute(toAttribute(name)) : undefined; },
      set: function (t, name, value) { element.setAttribute(toAttribute(name), String(value)); return true; },
      has: function (t, name) { return typeof name === 'string' && element.hasAttribute(toAttribute(name)); },
      deleteProperty: function (t, name) { element.removeAttribute(toAttribute(name)); return true; },
      ownKeys: function () {
        var keys = [];
        for (var i = 0; i < element.attributes.length; i++) {
          var name = element.attributes[i].name;
          if (name.indexOf('data-') === 0) keys.push(fromAttribute(name));
        }
        return keys;
      },
      getOwnPropertyDescriptor: function (t, name) {
        if (typeof name !== 'string' || !element.hasAttribute(toAttribute(name))) return undefined;
        return {value: element.getAttribute(toAttribute(name)), writable: true, enumerable: true, configurable: true};
      }
    });
    defineProperty(this, '_dataset', {value: dataset});
    return dataset;
  }});
  var DocumentProto = impl.Document.prototype;
  defineProperty(DocumentProto, 'currentScript', {get: function () { return this._currentScript || null; }});
  defineProperty(DocumentProto, 'hidden', {get: function () { return false; }});
  defineProperty(DocumentProto, 'visibilityState', {get: function () { return 'visible'; }});
  defineProperty(DocumentProto, 'hasFocus', {value: function () { return true; }});

  // Forms submit their fields through the web view, which asks before it navigates.
  function fieldsOf(form, submitter) {
    var pairs = [];
    var elements = form.querySelectorAll('input, select, textarea, button');
    for (var i = 0; i < elements.length; i++) {
      var field = elements[i];
      var name = field.getAttribute('name');
      if (!name || field.hasAttribute('disabled')) continue;
      var tag = field.localName;
      var type = (field.getAttribute('type') || '').toLowerCase();
      if (tag === 'button' || type === 'submit' || type === 'image' || type === 'button' || type === 'reset') {
        if (field === submitter) pairs.push([name, field.getAttribute('value') || '']);
        continue;
      }
      if ((type === 'checkbox' || type === 'radio') && !field.checked) continue;
      if (type === 'file') continue;
      if (tag === 'select') {
        var options = field.querySelectorAll('option');
        var chosen = false;
        for (var j = 0; j < options.length; j++) {
          if (options[j].selected || options[j].hasAttribute('selected')) {
            pairs.push([name, options[j].value]);
            chosen = true;
            if (!field.multiple) break;
          }
        }
        if (!chosen && !field.multiple && options.length) pairs.push([name, options[0].value]);
        continue;
      }
      if (tag === 'textarea') pairs.push([name, field.value !== undefined ? field.value : field.textContent]);
      else if (type === 'checkbox' || type === 'radio') pairs.push([name, field.getAttribute('value') === null ? 'on' : field.value]);
      else pairs.push([name, field.value]);
    }
    return pairs;
  }
  function encode(text) {
    return encodeURIComponent(text).replace(/%20/g, '+');
  }
  function submit(form, submitter) {
    var hooks = hooksOf(form);
    if (!hooks) return;
    var body = fieldsOf(form, submitter).map(function (pair) { return encode(pair[0]) + '=' + encode(pair[1]); }).join('&');
    var method = ((submitter && submitter.getAttribute('formmethod')) || form.getAttribute('method') || 'get').toLowerCase();
    var action = (submitter && submitter.getAttribute('formaction')) || form.getAttribute('action') || '';
    hooks.submitForm(method === 'post' ? 'POST' : 'GET', action, body);
  }
  function requestSubmit(form, submitter) {
    var event = new Event('submit', {bubbles: true, cancelable: true});
    event.submitter = submitter || null;
    if (form._dispatchEvent(event, true)) submit(form, submitter);
  }
  var FormProto = impl.HTMLFormElement.prototype;
  defineProperty(FormProto, 'submit', {value: function submit_() { submit(this, null); }});
  defineProperty(FormProto, 'requestSubmit', {value: function requestSubmit_(submitter) { requestSubmit(this, submitter); }});

  // What a click that no listener cancelled does: a link is followed (the
  // library's own step for a link clicked through click() assigns the
  // location, which the document then ignores once), a submit button submits
  // its form.
  function isSubmitButton(element) {
    var type = (element.getAttribute('type') || '').toLowerCase();
    if (element.localName === 'button') return type === '' || type === 'submit';
    return element.localName === 'input' && (type === 'submit' || type === 'image');
  }
  function activate(target) {
    var document = target.ownerDocument;
    var hooks = document && document._kestrane;
    if (!hooks) return;
    for (var element = target; element && element.nodeType === 1; element = element.parentNode) {
      if (element.localName === 'a' && element.hasAttribute('href')) {
        if (element === target && target._click_in_progress) document._kestraneIgnoredLocation = element.href;
        hooks.followLink(element.getAttribute('href'));
        return;
      }
      if (isSubmitButton(element)) {
        var form = element.closest('form');
        if (form && !element.hasAttribute('disabled')) requestSubmit(form, element);
        return;
      }
    }
  }

  // Scripts a page makes and inserts run as in a browser; those the parser
  // made (the document's, and innerHTML's) do not run on insertion.
  function markScript(element) {
    if (element && element.localName === 'script') defineProperty(element, '_kestraneRunnable', {value: true, writable: true});
    return element;
  }
  function insertedScripts(node) {
    var found = [];
    if (node.nodeType !== 1 && node.nodeType !== 11) return found;
    if (node.localName === 'script') found.push(node);
    else if (node.querySelectorAll) found = Array.prototype.slice.call(node.querySelectorAll('script'));
    return found.filter(function (script) { return script._kestraneRunnable; });
  }
  function mutated(document, record) {
    if (record.type !== 6 /* a node inserted */ || !record.node) return;
    insertedScripts(record.node).forEach(function (script) {
      script._kestraneRunnable = false;
      var hooks = document._kestrane;
      if (hooks) hooks.scriptInserted(script);
    });
  }

  // --- reading the document ---
  function scriptRecord(script) {
    var type = script.getAttribute('type');
    var language = script.getAttribute('language');
    return {
      element: script,
      src: script.hasAttribute('src') ? script.getAttribute('src').trim() : null,
      text: script.textContent,
      type: type !== null ? type : (language ? 'text/' + language : '')
    };
  }
  var blocks = {};
  ('address article aside blockquote br caption dd details dialog div dl dt fieldset figcaption figure footer form ' +
   'h1 h2 h3 h4 h5 h6 header hr li main nav ol p pre section summary table tbody thead tfoot tr ul').split(' ')
    .forEach(function (tag) { blocks[tag] = true; });
  var skipped = {script: true, style: true, template: true, noscript: true, head: true, title: true};
  function hidden(element) {
    if (element.hasAttribute('hidden')) return true;
    var style = element.getAttribute('style');
    return style !== null && /(^|;)\s*display\s*:\s*none\s*(!important\s*)?(;|$)/i.test(style);
  }
  // The text a user would read: the body's text without scripts, styles and
  // hidden elements, one line per block, blanks collapsed.
  function visibleLines(document) {
    var lines = [];
    var current = '';
    function flush() {
      var line = current.replace(/[ \t\n\r\f]+/g, ' ').trim();
      if (line) lines.push(line);
      current = '';
    }
    function walk(node) {
      for (var child = node.firstChild; child; child = child.nextSibling) {
        if (child.nodeType === 3) { current += child.data; continue; }
        if (child.nodeType !== 1) continue;
        var tag = child.localName;
        if (skipped[tag] || hidden(child)) continue;
        var block = blocks[tag];
        if (block) flush();
        walk(child);
        if (block) flush();
      }
    }
    var root = document.body || document.documentElement;
    if (root) walk(root);
    flush();
    return lines;
  }

  function fire(target, type, init) {
    var event = new Event(type, init || {});
    return target._dispatchEvent(event, true);
  }
  function setReadyState(document, state) {
    document.readyState = state;
    fire(document, 'readystatechange');
  }

  var interfaceNames = Object.keys(impl).filter(function (name) { return name !== 'HTMLParser' && name !== 'Window'; });
  var handlerNames = ['load', 'unload', 'beforeunload', 'error', 'hashchange', 'popstate', 'resize', 'scroll',
                      'focus', 'blur', 'pageshow', 'pagehide', 'orientationchange', 'message', 'online', 'offline'];
  function install(global, html, url, hooks, plainText) {
    var document = plainText === null ? lib.createDocument(html, true) : lib.createDocument('<pre></pre>', true);
    if (plainText !== null) document.querySelector('pre').textContent = plainText;
    // What the shared prototypes cannot take: on the document itself.
    var createElement = document.createElement;
    var createElementNS = document.createElementNS;
    defineProperty(document, 'createElement', {value: function () { return markScript(createElement.apply(this, arguments)); }});
    defineProperty(document, 'createElementNS', {value: function () { return markScript(createElementNS.apply(this, arguments)); }});
    defineProperty(document, 'cookie', {get: function () { return ''; }, set: function () {}});
    document._address = url;
    document.defaultView = global;
    defineProperty(document, '_kestrane', {value: hooks, writable: true});
    document._setMutationHandler(function (record) { mutated(document, record); });
    var names = interfaceNames;
    for (var i = 0; i < names.length; i++) {
      defineProperty(global, names[i], {value: impl[names[i]], writable: true, configurable: true});
    }
    defineProperty(global, 'EventTarget', {value: EventTarget, writable: true, configurable: true});
    defineProperty(global, 'HTMLElement', {value: HTMLElement, writable: true, configurable: true});
    defineProperty(global, 'HTMLDocument', {value: impl.Document, writable: true, configurable: true});
    defineProperty(global, 'document', {value: document, enumerable: true});
    // The window is an event target of its own, behind the document.
    defineProperty(global, '_listeners', {value: Object.create(null), writable: true});
    defineProperty(global, '_handlers', {value: Object.create(null), writable: true});
    ['addEventListener', 'removeEventListener', 'dispatchEvent', '_dispatchEvent'].forEach(function (name) {
      var method = ETProto[name];
      defineProperty(global, name, {writable: true, configurable: true, value: function () {
        return method.apply(global, arguments);
      }});
    });
    handlerNames.forEach(function (type) {
      defineProperty(global, 'on' + type, {configurable: true, enumerable: true,
        get: function () { return global._handlers[type] || null; },
        set: function (handler) { global._handlers[type] = typeof handler === 'function' || (handler && typeof handler === 'object') ? handler : null; }});
    });
    defineProperty(global, 'getComputedStyle', {writable: true, configurable: true, value: function (element) { return element.style; }});
    return document;
  }

  function clickLink(document, href) {
    var links = document.querySelectorAll('a[href]');
    for (var i = 0; i < links.length; i++) {
      if (links[i].getAttribute('href') === href || links[i].href === href) {
        links[i].click();
        return true;
      }
    }
    return false;
  }

  // A user's typing into a text field: its value becomes the text, then "input" and
  // "change" fire, trusted. Only an enabled, writable input or text area takes it.
  function typeInto(document, id, text) {
    var field = document.getElementById(id);
    if (!field || (field.localName !== 'input' && field.localName !== 'textarea')) return false;
    if (field.hasAttribute('disabled') || field.hasAttribute('readonly')) return false;
    field.value = text;
    fire(field, 'input', {bubbles: true});
    fire(field, 'change', {bubbles: true});
    return true;
  }
  // A user's tap on an element: a trusted click, whose default action (a link
  // followed, a form submitted) runs unless a listener cancels it. A disabled
  // control takes no tap.
  function tap(document, id) {
    var element = document.getElementById(id);
    if (!element || element.hasAttribute('disabled')) return false;
    var click = document.createEvent('MouseEvent');
    click.initMouseEvent('click', true, true, document.defaultView, 1, 0, 0, 0, 0, false, false, false, false, 0, null);
    element._dispatchEvent(click, true);
    return true;
  }

  function finishParsing(document) {
    setReadyState(document, 'interactive');
    fire(document, 'DOMContentLoaded', {bubbles: true});
  }
  function finishLoading(document) {
    setReadyState(document, 'complete');
    if (document.defaultView) fire(document.defaultView, 'load');
  }
  function release(document) {
    document._kestrane = null;
    document._setMutationHandler(null);
  }

  // --- freezing what every document shares ---
  // A frozen prototype's data property would refuse an object of its own the
  // same name ("this.message = ..." in an Error subclass): each writable one
  // becomes an accessor whose setter gives the object its own property.
  function allowOverrides(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var descriptor = Object.getOwnPropertyDescriptor(object, name);
      if (!descriptor || !('value' in descriptor) || !descriptor.writable || !descriptor.configurable) return;
      var value = descriptor.value;
      defineProperty(object, name, {
        configurable: false, enumerable: descriptor.enumerable,
        get: function () { return value; },
        set: function (replacement) {
          if (this === object || this === null || this === undefined) throw new TypeError('Cannot change the shared ' + name);
          defineProperty(this, name, {value: replacement, writable: true, enumerable: true, configurable: true});
        }
      });
    });
  }
  var overridable = [Object.prototype, Function.prototype, Error.prototype, TypeError.prototype, RangeError.prototype,
                     SyntaxError.prototype, ReferenceError.prototype, EvalError.prototype, URIError.prototype,
                     ETProto, Event.prototype];
  var seen = new Set();
  function deepFreeze(value) {
    while (value !== null && (typeof value === 'object' || typeof value === 'function') && !seen.has(value)) {
      seen.add(value);
      if (overridable.indexOf(value) >= 0) allowOverrides(value);
      freeze(value);
      if (typeof value === 'function' && value.prototype) deepFreeze(value.prototype);
      value = getPrototypeOf(value);
    }
  }
  var sample = lib.createDocument('<p class="a" data-x="1" style="color: red">x</p><template></template>', true);
  var paragraph = sample.querySelector('p');
  [sample, sample.implementation, sample.childNodes, sample.body.children, paragraph.attributes,
   paragraph.attributes[0], paragraph.classList, paragraph.style, sample.createEvent('MouseEvent'),
   sample.createEvent('CustomEvent'), sample.createTreeWalker(sample), sample.createNodeIterator(sample),
   sample.querySelector('template').content, sample.getElementsByTagName('p'), sample.createDocumentFragment(),
   sample.createComment(''), sample.doctype, sample.createProcessingInstruction('x', 'y')]
    .forEach(deepFreeze);
  interfaceNames.forEach(function (name) { deepFreeze(impl[name]); });
  deepFreeze(EventTarget);
  deepFreeze(HTMLElement);
  var built = ['Object', 'Function', 'Array', 'String', 'Number', 'Boolean', 'Symbol', 'Error', 'TypeError',
    'RangeError', 'SyntaxError', 'ReferenceError', 'EvalError', 'URIError', 'RegExp', 'Date', 'Map', 'Set',
    'WeakMap', 'WeakSet', 'Promise', 'Proxy', 'Reflect', 'JSON', 'Math', 'ArrayBuffer', 'DataView',
    'Uint8Array', 'Int8Array', 'Uint16Array', 'Int16Array', 'Uint32Array', 'Int32Array', 'Float32Array',
    'Float64Array', 'Uint8ClampedArray', 'BigInt', 'Intl', 'console'];
  var global = (0, eval)('this');
  built.forEach(function (name) { if (global[name] !== undefined) deepFreeze(global[name]); });
  [[][Symbol.iterator](), new Map()[Symbol.iterator](), new Set()[Symbol.iterator](), ''[Symbol.iterator](),
   /x/[Symbol.matchAll] ? 'x'.matchAll(/x/g) : null, (function* () {})(), Object.getPrototypeOf(function* () {}),
   Object.getPrototypeOf(async function () {}), Object.getPrototypeOf(Int8Array)].forEach(function (value) {
    if (value) deepFreeze(value);
  });
  deepFreeze(global);
  seen = null;

  return {
    install: install,
    scripts: function (document) { return Array.prototype.map.call(document.querySelectorAll('script'), scriptRecord); },
    scriptRecord: scriptRecord,
    visibleLines: visibleLines,
    links: function (document) {
      return Array.prototype.map.call(document.querySelectorAll('a[href]'), function (link) { return link.getAttribute('href'); });
    },
    fire: fire,
    setReadyState: setReadyState,
    finishParsing: finishParsing,
    finishLoading: finishLoading,
    clickLink: clickLink,
    typeInto: typeInto,
    tap: tap,
    release: release
  };
})
