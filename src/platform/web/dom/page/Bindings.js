// The DOM as one page's realm sees it: its own constructors and prototypes,
// built from the engine's table when first needed, and its own object for
// every node, event and collection it meets. The engine's objects never
// reach the page: a page object holds its engine object in a private field
// (or, for collections, in a map of this realm's), and everything an engine
// call answers is made the page's before the page sees it.
//
// This runs before any script of the page. It keeps the built-ins it uses
// from that moment, so that nothing the page later changes (Array.prototype,
// WeakMap.prototype.get, Object.defineProperty...) is ever called with an
// engine object.
'use strict';

module.exports = function makeBindings(port, global) {
  var create = Object.create;
  var defineProperty = Object.defineProperty;
  var getPrototypeOf = Object.getPrototypeOf;
  var setPrototypeOf = Object.setPrototypeOf;
  var objectKeys = Object.keys;
  var isArray = Array.isArray;
  var apply = Reflect.apply;
  var reflectGet = Reflect.get;
  var reflectSet = Reflect.set;
  var reflectHas = Reflect.has;
  var reflectOwnKeys = Reflect.ownKeys;
  var reflectDefine = Reflect.defineProperty;
  var reflectDelete = Reflect.deleteProperty;
  var reflectDescriptor = Reflect.getOwnPropertyDescriptor;
  var hasInstance = Function.prototype[Symbol.hasInstance];
  var PageObject = Object;
  var PageProxy = Proxy;
  var PageWeakMap = WeakMap;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;
  var weakHas = WeakMap.prototype.has;
  var PageWeakSet = WeakSet;
  var setAdd = WeakSet.prototype.add;
  var setHas = WeakSet.prototype.has;
  var toStringTag = Symbol.toStringTag;
  var iterator = Symbol.iterator;
  var arrayValues = Array.prototype.values;
  var arrayKeys = Array.prototype.keys;
  var arrayEntries = Array.prototype.entries;
  var functionToString = Function.prototype.toString;
  var errors = {Error: Error, TypeError: TypeError, RangeError: RangeError, SyntaxError: SyntaxError,
                ReferenceError: ReferenceError, EvalError: EvalError, URIError: URIError};
  var PageError = Error;

  function getWeak(map, key) { return apply(weakGet, map, [key]); }
  function setWeak(map, key, value) { apply(weakSet, map, [key, value]); }

  // A page object's engine object. The private field is unreachable by any
  // reflection; collections are proxies (which carry no private fields), so
  // they are found in a map.
  class Base { constructor(object) { return object; } }
  class Stamp extends Base {
    #engine;
    constructor(object, engine) { super(object); this.#engine = engine; }
    static has(object) { return #engine in object; }
    static get(object) { return object.#engine; }
  }
  var proxyEngine = new PageWeakMap();
  var WRAPPER = '__kestranePage';

  function isObject(value) { return value !== null && (typeof value === 'object' || typeof value === 'function'); }
  function isPageValue(value) { return apply(hasInstance, PageObject, [value]); }
  function engineOf(value) {
    if (!isObject(value)) return undefined;
    if (Stamp.has(value)) return Stamp.get(value);
    return getWeak(proxyEngine, value);
  }
  function implOf(self) {
    if (self === undefined || self === null) self = global;
    var engine = engineOf(self);
    if (engine === undefined) throw new TypeError('Illegal invocation');
    return engine;
  }
  // An argument for the engine: its own object for a page object that has
  // one; the page's value as it is where the member takes page values; text
  // for any other object.
  function unwrap(value, raw) {
    if (!isObject(value)) {
      // A symbol becomes no string or number (Web IDL throws).
      if (!raw && typeof value === 'symbol') throw new TypeError('Cannot convert a Symbol value to a string');
      return value;
    }
    var engine = engineOf(value);
    if (engine !== undefined) return engine;
    return raw ? value : '' + value;
  }

  // --- what the engine answers, made the page's ---
  var interfaces = port.interfaces;
  var protoIndex = port.protoIndex;
  var nameIndex = port.nameIndex;
  var built = [];
  function indexOfName(name) {
    var index = typeof name === 'string' ? nameIndex[name] : undefined;
    return typeof index === 'number' ? index : undefined;
  }

  // An engine's DOMException the page reads (an aborted signal's reason) is
  // one page exception, the same each time it is read.
  var exceptions = new PageWeakMap();
  function wrap(value) {
    if (!isObject(value)) return value;
    if (port.isDOMException(value)) {
      var exception = getWeak(exceptions, value);
      if (exception === undefined) setWeak(exceptions, value, exception = pageError(value));
      return exception;
    }
    var index = getWeak(protoIndex, getPrototypeOf(value));
    if (index !== undefined) {
      var known = value[WRAPPER];
      if (known !== undefined && engineOf(known) === value) return known;
      return makeWrapper(value, index);
    }
    if (isPageValue(value)) return value;
    return foreign(value);
  }
  // Engine values that belong to no interface: lists and records are copied,
  // errors become the page's, functions are never handed out.
  function foreign(value) {
    if (typeof value === 'function') return undefined;
    if (port.isError(value)) return pageError(value);
    if (isArray(value)) {
      var list = [];
      for (var i = 0; i < value.length; i++) list[i] = wrap(value[i]);
      return list;
    }
    var record = {};
    var names = objectKeys(value);
    for (var j = 0; j < names.length; j++) record[names[j]] = wrap(value[names[j]]);
    return record;
  }
  function pageError(error) {
    if (!isObject(error) || isPageValue(error)) return error;
    var name = '' + error.name;
    var message = '' + error.message;
    if (port.isDOMException(error)) {
      return makeException(create(iface(indexOfName('DOMException')).proto), message, legacyNames[name] || name);
    }
    var Constructor = errors[name] || PageError;
    return new Constructor(message);
  }

  function makeWrapper(engine, index) {
    var info = iface(index);
    var wrapper;
    if (info.kind === 'indexed' || info.kind === 'style') {
      var target = create(info.proto);
      new Stamp(target, engine);
      wrapper = new PageProxy(target, info.kind === 'style' ? styleHandler : indexedHandler);
      setWeak(proxyEngine, wrapper, engine);
    } else {
      wrapper = create(info.proto);
      new Stamp(wrapper, engine);
    }
    defineProperty(engine, WRAPPER, {value: wrapper, writable: true, configurable: true});
    if (engine._handlers) {
      var taken = engine._takeEventHandlers();
      var types = objectKeys(taken);
      for (var i = 0; i < types.length; i++) setOwnHandler(engine, types[i], taken[types[i]]);
    }
    return wrapper;
  }
  // The "on..." slots: own data properties of the page's objects.
  function ownHandler(engine, type) {
    var wrapper = engine[WRAPPER];
    if (wrapper === undefined || engineOf(wrapper) !== engine) return undefined;
    var descriptor = reflectDescriptor(wrapper, 'on' + type);
    if (descriptor === undefined || !('value' in descriptor)) return undefined;
    var handler = descriptor.value;
    return typeof handler === 'function' || (handler !== null && typeof handler === 'object') ? handler : null;
  }
  function setOwnHandler(engine, type, handler) {
    var wrapper = engine[WRAPPER];
    if (wrapper === undefined || engineOf(wrapper) !== engine) return;
    defineProperty(wrapper, 'on' + type, {value: handler === undefined ? null : handler, writable: true,
                                          enumerable: true, configurable: true});
  }
  // The page's object for an engine object the page itself made (`new`).
  function adopt(wrapper, engine) {
    new Stamp(wrapper, engine);
    defineProperty(engine, WRAPPER, {value: wrapper, writable: true, configurable: true});
    return wrapper;
  }

  // --- members ---
  // Functions the page should take for the platform's own: those it is
  // given one by one, and every member the factories below make.
  var natives = new PageWeakSet();
  function native(fn, name) {
    if (name !== undefined) defineProperty(fn, 'name', {value: name, configurable: true});
    apply(setAdd, natives, [fn]);
    return fn;
  }
  function call(engine, fn, args, raw) {
    switch (args.length) {
      case 0: return apply(fn, engine, []);
      case 1: return apply(fn, engine, [unwrap(args[0], raw)]);
      case 2: return apply(fn, engine, [unwrap(args[0], raw), unwrap(args[1], raw)]);
      case 3: return apply(fn, engine, [unwrap(args[0], raw), unwrap(args[1], raw), unwrap(args[2], raw)]);
    }
    var list = port.newArray();
    for (var i = 0; i < args.length; i++) list[i] = unwrap(args[i], raw);
    return apply(fn, engine, list);
  }
  function method(name, raw) {
    return function () {
      var engine = implOf(this);
      try {
        return wrap(call(engine, engine[name], arguments, raw));
      } catch (error) {
        throw pageError(error);
      }
    };
  }
  function getter(name) {
    return function () {
      var engine = implOf(this);
      try {
        return wrap(engine[name]);
      } catch (error) {
        throw pageError(error);
      }
    };
  }
  function setter(name, raw) {
    return function (value) {
      var engine = implOf(this);
      try {
        engine[name] = unwrap(value, raw);
      } catch (error) {
        throw pageError(error);
      }
    };
  }
  // The members' code, as Function.prototype.toString would show it.
  var memberSources = [apply(functionToString, method('x', false), []), apply(functionToString, getter('x'), []),
                       apply(functionToString, setter('x', false), [])];

  // Members the page's side answers itself, by interface.
  var own = create(null);

  function iface(index) {
    return built[index] || build(index);
  }
  function build(index) {
    var entry = interfaces[index];
    var name = '' + entry.name;
    var parent = entry.parent >= 0 ? iface(entry.parent) : null;
    var kind = entry.kind === null ? null : '' + entry.kind;
    var proto = create(parent ? parent.proto : PageObject.prototype);
    var ctor = makeConstructor(index, name, entry.construct === null ? null : '' + entry.construct);
    if (parent) setPrototypeOf(ctor, parent.ctor);
    defineProperty(ctor, 'prototype', {value: proto, writable: false, enumerable: false, configurable: false});
    defineProperty(proto, 'constructor', {value: ctor, writable: true, enumerable: false, configurable: true});
    defineProperty(proto, toStringTag, {value: name, configurable: true});
    var info = {index: index, name: name, proto: proto, ctor: ctor, kind: kind, parent: parent, init: null};
    built[index] = info;
    var constants = entry.constants;
    for (var c = 0; c < constants.length; c++) {
      var constant = {value: constants[c][1], writable: false, enumerable: true, configurable: false};
      defineProperty(ctor, '' + constants[c][0], constant);
      defineProperty(proto, '' + constants[c][0], constant);
    }
    var members = entry.members;
    for (var m = 0; m < members.length; m++) {
      var member = members[m];
      var memberName = '' + member.name;
      var memberKind = '' + member.kind;
      var raw = !!member.raw;
      if (memberKind === 'method') {
        defineProperty(proto, memberName, {value: method(memberName, raw), writable: true, enumerable: true,
                                           configurable: true});
      } else {
        defineProperty(proto, memberName, {get: getter(memberName),
                                           set: memberKind === 'set' ? setter(memberName, raw) : undefined,
                                           enumerable: true, configurable: true});
      }
    }
    var handlerTypes = entry.handlers;
    for (var h = 0; h < handlerTypes.length; h++) {
      defineProperty(proto, 'on' + handlerTypes[h], {value: null, writable: true, enumerable: true, configurable: true});
    }
    var extra = own[name];
    if (extra) extra(proto, ctor, info);
    return info;
  }

  // The fields of an event's dictionary, its class's and its parents'.
  function initFields(index) {
    var info = iface(index);
    if (info.init) return info.init;
    var fields = info.parent ? initFields(info.parent.index).slice() : [];
    var own = interfaces[index].init;
    for (var i = 0; i < own.length; i++) fields.push(['' + own[i][0], '' + own[i][1]]);
    info.init = fields;
    return fields;
  }
  function convertInit(index, dictionary, interfaceName) {
    var init = port.newObject();
    if (dictionary === undefined || dictionary === null) return init;
    if (!isObject(dictionary)) {
      throw new TypeError("Failed to construct '" + interfaceName + "': The provided value is not of type '" +
                          interfaceName + "Init'.");
    }
    var fields = initFields(index);
    for (var i = 0; i < fields.length; i++) {
      var field = fields[i][0], type = fields[i][1];
      var value = dictionary[field];
      if (value === undefined) continue;
      if (type === 'boolean') init[field] = !!value;
      else if (type === 'number') init[field] = +value;
      else if (type === 'string') init[field] = '' + value;
      else if (type === 'string?') init[field] = value === null ? null : '' + value;
      else if (type === 'node') {
        if (value !== null && engineOf(value) === undefined) {
          throw new TypeError("Failed to construct '" + interfaceName + "': member " + field + ' is not of type EventTarget.');
        }
        init[field] = value === null ? null : engineOf(value);
      } else if (type === 'list') {
        var list = port.newArray();
        var length = value.length >>> 0;
        for (var j = 0; j < length; j++) list[j] = unwrap(value[j], true);
        init[field] = list;
      } else {
        init[field] = unwrap(value, true);
      }
    }
    return init;
  }
  function makeConstructor(index, name, construct) {
    var ctor = function () {
      if (new.target === undefined) {
        throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator, this DOM object " +
                            'constructor cannot be called as a function.');
      }
      if (construct === null) throw new TypeError('Illegal constructor');
      if (construct === 'exception') return makeException(this, arguments[0], arguments[1]);
      var engine;
      try {
        if (construct === 'event') {
          if (arguments.length < 1) {
            throw new TypeError("Failed to construct '" + name + "': 1 argument required, but only 0 present.");
          }
          engine = port.construct(index, ['' + arguments[0], convertInit(index, arguments[1], name)]);
        } else {
          var args = port.newArray();
          for (var i = 0; i < arguments.length; i++) args[i] = unwrap(arguments[i], false);
          engine = port.construct(index, args);
        }
      } catch (error) {
        throw pageError(error);
      }
      adopt(this, engine);
    };
    return native(ctor, name);
  }
  var constructorSource = apply(functionToString, makeConstructor(0, 'x', null), []);

  // --- collections: items by index (and by name), live ---
  function arrayIndex(key) {
    if (typeof key !== 'string') return -1;
    var number = +key;
    return number >>> 0 === number && '' + number === key && number !== 4294967295 ? number : -1;
  }
  function lengthOf(engine) { return engine.length >>> 0; }
  function itemOf(engine, index) {
    if (index >= lengthOf(engine)) return undefined;
    var item = engine.item(index);
    return item === null ? undefined : wrap(item);
  }
  function named(target, engine, key) {
    if (typeof key !== 'string' || typeof engine.namedItem !== 'function' || key in target) return undefined;
    var item = engine.namedItem(key);
    return item === null || item === undefined ? undefined : wrap(item);
  }
  var indexedHandler = {
    get: function (target, key, receiver) {
      var engine = Stamp.get(target);
      var index = arrayIndex(key);
      if (index >= 0) return itemOf(engine, index);
      if (key in target) return reflectGet(target, key, receiver);
      return named(target, engine, key);
    },
    has: function (target, key) {
      var index = arrayIndex(key);
      if (index >= 0) return index < lengthOf(Stamp.get(target));
      return reflectHas(target, key) || named(target, Stamp.get(target), key) !== undefined;
    },
    set: function (target, key, value, receiver) {
      if (arrayIndex(key) >= 0) return false;
      return reflectSet(target, key, value, receiver === this ? target : receiver);
    },
    defineProperty: function (target, key, descriptor) {
      if (arrayIndex(key) >= 0) return false;
      return reflectDefine(target, key, descriptor);
    },
    deleteProperty: function (target, key) {
      var index = arrayIndex(key);
      if (index >= 0) return index >= lengthOf(Stamp.get(target));
      return reflectDelete(target, key);
    },
    ownKeys: function (target) {
      var keys = [];
      var length = lengthOf(Stamp.get(target));
      for (var i = 0; i < length; i++) keys[i] = '' + i;
      var rest = reflectOwnKeys(target);
      for (var j = 0; j < rest.length; j++) keys[keys.length] = rest[j];
      return keys;
    },
    getOwnPropertyDescriptor: function (target, key) {
      var index = arrayIndex(key);
      if (index >= 0) {
        var item = itemOf(Stamp.get(target), index);
        return item === undefined ? undefined : {value: item, writable: false, enumerable: true, configurable: true};
      }
      return reflectDescriptor(target, key);
    }
  };
  var styleNames = port.styleNames;
  function isStyleName(key) { return typeof key === 'string' && styleNames[key] === true; }
  var styleHandler = {
    get: function (target, key, receiver) {
      if (isStyleName(key)) {
        try {
          return '' + Stamp.get(target)[key];
        } catch (error) {
          throw pageError(error);
        }
      }
      return indexedHandler.get(target, key, receiver);
    },
    set: function (target, key, value, receiver) {
      if (isStyleName(key)) {
        try {
          Stamp.get(target)[key] = value === null ? '' : '' + value;
        } catch (error) {
          throw pageError(error);
        }
        return true;
      }
      return indexedHandler.set(target, key, value, receiver);
    },
    has: function (target, key) { return isStyleName(key) || indexedHandler.has(target, key); },
    defineProperty: indexedHandler.defineProperty,
    deleteProperty: indexedHandler.deleteProperty,
    ownKeys: indexedHandler.ownKeys,
    getOwnPropertyDescriptor: indexedHandler.getOwnPropertyDescriptor
  };
  function forEach(callback, thisArg) {
    var engine = implOf(this);
    if (typeof callback !== 'function') throw new TypeError('The callback provided as parameter 1 is not a function.');
    for (var i = 0; i < lengthOf(engine); i++) apply(callback, thisArg, [itemOf(engine, i), i, this]);
  }
  function iterable(proto, withForEach) {
    defineProperty(proto, iterator, {value: arrayValues, writable: true, configurable: true});
    if (!withForEach) return;
    defineProperty(proto, 'forEach', {value: native(forEach, 'forEach'), writable: true, enumerable: true, configurable: true});
    defineProperty(proto, 'entries', {value: arrayEntries, writable: true, enumerable: true, configurable: true});
    defineProperty(proto, 'keys', {value: arrayKeys, writable: true, enumerable: true, configurable: true});
    defineProperty(proto, 'values', {value: arrayValues, writable: true, enumerable: true, configurable: true});
  }
  own.NodeList = function (proto) { iterable(proto, true); };
  own.DOMTokenList = function (proto) { iterable(proto, true); };
  own.HTMLCollection = function (proto) { iterable(proto, false); };
  own.NamedNodeMap = function (proto) { iterable(proto, false); };
  own.DOMRectList = function (proto) { iterable(proto, false); };
  own.TouchList = function (proto) { iterable(proto, false); };

  // dataset: the element's data-* attributes by their camel-cased names.
  function toAttribute(name) { return 'data-' + ('' + name).replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); }); }
  function fromAttribute(name) { return name.slice(5).replace(/-([a-z])/g, function (m, c) { return c.toUpperCase(); }); }
  var datasets = new PageWeakMap();
  function datasetOf(wrapper) {
    var found = getWeak(datasets, wrapper);
    if (found) return found;
    var element = implOf(wrapper);
    var map = new PageProxy(create(iface(indexOfName('DOMStringMap')).proto), {
      get: function (target, name, receiver) {
        if (typeof name === 'string' && element.hasAttribute(toAttribute(name))) return element.getAttribute(toAttribute(name));
        return reflectGet(target, name, receiver);
      },
      set: function (target, name, value) {
        if (typeof name !== 'string') return false;
        if (/-[a-z]/.test(name)) throw pageError(port.syntaxError(name));
        element.setAttribute(toAttribute(name), '' + value);
        return true;
      },
      has: function (target, name) { return typeof name === 'string' && element.hasAttribute(toAttribute(name)); },
      deleteProperty: function (target, name) {
        if (typeof name === 'string') element.removeAttribute(toAttribute(name));
        return true;
      },
      ownKeys: function () {
        var names = [];
        var list = element.getAttributeNames();
        for (var i = 0; i < list.length; i++) {
          var attribute = '' + list[i];
          if (attribute.slice(0, 5) === 'data-') names[names.length] = fromAttribute(attribute);
        }
        return names;
      },
      getOwnPropertyDescriptor: function (target, name) {
        if (typeof name !== 'string' || !element.hasAttribute(toAttribute(name))) return undefined;
        return {value: element.getAttribute(toAttribute(name)), writable: true, enumerable: true, configurable: true};
      }
    });
    setWeak(datasets, wrapper, map);
    return map;
  }
  function addDataset(proto) {
    defineProperty(proto, 'dataset', {get: native(function () { return datasetOf(this); }, 'get dataset'),
                                      enumerable: true, configurable: true});
  }
  function addStyle(proto) {
    defineProperty(proto, 'style', {get: getter('style'), set: setter('style', false), enumerable: true,
                                    configurable: true});
  }
  own.HTMLElement = own.SVGElement = function (proto) { addDataset(proto); addStyle(proto); };

  // DOMException: an Error of the page's, with a name and a code. The DOM
  // library names its exceptions by their old constants.
  var legacyNames = {INDEX_SIZE_ERR: 'IndexSizeError', HIERARCHY_REQUEST_ERR: 'HierarchyRequestError',
    WRONG_DOCUMENT_ERR: 'WrongDocumentError', INVALID_CHARACTER_ERR: 'InvalidCharacterError',
    NO_MODIFICATION_ALLOWED_ERR: 'NoModificationAllowedError', NOT_FOUND_ERR: 'NotFoundError',
    NOT_SUPPORTED_ERR: 'NotSupportedError', INVALID_STATE_ERR: 'InvalidStateError', SYNTAX_ERR: 'SyntaxError',
    INVALID_MODIFICATION_ERR: 'InvalidModificationError', NAMESPACE_ERR: 'NamespaceError',
    INVALID_ACCESS_ERR: 'InvalidAccessError', TYPE_MISMATCH_ERR: 'TypeMismatchError', SECURITY_ERR: 'SecurityError',
    NETWORK_ERR: 'NetworkError', ABORT_ERR: 'AbortError', URL_MISMATCH_ERR: 'URLMismatchError',
    QUOTA_EXCEEDED_ERR: 'QuotaExceededError', TIMEOUT_ERR: 'TimeoutError', INVALID_NODE_TYPE_ERR: 'InvalidNodeTypeError',
    DATA_CLONE_ERR: 'DataCloneError', INUSE_ATTRIBUTE_ERR: 'InUseAttributeError'};
  var exceptions = new PageWeakMap();
  var exceptionCodes = {IndexSizeError: 1, HierarchyRequestError: 3, WrongDocumentError: 4, InvalidCharacterError: 5,
    NoModificationAllowedError: 7, NotFoundError: 8, NotSupportedError: 9, InUseAttributeError: 10,
    InvalidStateError: 11, SyntaxError: 12, InvalidModificationError: 13, NamespaceError: 14, InvalidAccessError: 15,
    TypeMismatchError: 17, SecurityError: 18, NetworkError: 19, AbortError: 20, URLMismatchError: 21,
    QuotaExceededError: 22, TimeoutError: 23, InvalidNodeTypeError: 24, DataCloneError: 25};
  own.DOMException = function (proto, ctor) {
    setPrototypeOf(proto, PageError.prototype);
    [['name', 1], ['message', 0], ['code', 2]].forEach(function (field) {
      defineProperty(proto, field[0], {get: native(function () {
        var record = getWeak(exceptions, this);
        if (!record) throw new TypeError('Illegal invocation');
        return record[field[1]];
      }, 'get ' + field[0]), enumerable: true, configurable: true});
    });
    var names = objectKeys(exceptionCodes);
    for (var i = 0; i < names.length; i++) {
      var constant = names[i].replace(/([a-z])([A-Z])/g, '$1_$2').toUpperCase().replace(/_ERROR$/, '_ERR');
      if (names[i] === 'SyntaxError') constant = 'SYNTAX_ERR';
      var value = {value: exceptionCodes[names[i]], enumerable: true};
      defineProperty(ctor, constant, value);
      defineProperty(proto, constant, value);
    }
  };
  function makeException(self, message, name) {
    message = message === undefined ? '' : '' + message;
    name = name === undefined ? 'Error' : '' + name;
    setWeak(exceptions, self, [message, name, exceptionCodes[name] || 0]);
    defineProperty(self, 'stack', {value: new PageError(message).stack, writable: true, configurable: true});
    return self;
  }

  // Function.prototype.toString tells the interfaces' functions as native, as
  // a browser does (libraries test for native support that way).
  var toString = {toString: function () {
    if (typeof this === 'function') {
      var source = apply(functionToString, this, []);
      var own = apply(setHas, natives, [this]);
      if (own || source === memberSources[0] || source === memberSources[1] || source === memberSources[2] ||
          source === constructorSource) {
        var name = own ? this.name : '';
        return 'function ' + name + '() {\n    [native code]\n}';
      }
      return source;
    }
    return apply(functionToString, this, []);
  }}.toString;
  native(toString, 'toString');
  defineProperty(Function.prototype, 'toString', {value: toString, writable: true, configurable: true});

  return {
    wrap: wrap,
    unwrap: unwrap,
    engineOf: engineOf,
    implOf: implOf,
    pageError: pageError,
    adopt: adopt,
    native: native,
    own: own,
    iface: function (name) { return iface(indexOfName(name)); },
    has: function (name) { return indexOfName(name) !== undefined; },
    ownHandler: ownHandler,
    setOwnHandler: setOwnHandler,
    isPageValue: isPageValue,
    isObject: isObject,
    getter: getter,
    setter: setter,
    method: method
  };
};
