// localStorage and sessionStorage, as a browser's Storage objects: the
// methods, and the keys as properties of the object itself (`storage.foo`,
// `'foo' in storage`, `delete storage.foo`, Object.keys), which a proxy
// gives. The keys and values live on the native side (WebStorage.h), where
// every document of the origin sees them; this realm holds only its own two
// objects. A change made elsewhere arrives as a "storage" event at the window.
'use strict';

module.exports = function install(services) {
  var native = services.native.storage;
  var global = services.global;
  var port = services.port;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var getPrototypeOf = Object.getPrototypeOf;
  var apply = Reflect.apply;
  // The default behaviours of the proxy's traps, as they are now.
  var ordinary = {};
  ['get', 'set', 'has', 'ownKeys', 'defineProperty', 'deleteProperty', 'getOwnPropertyDescriptor'].forEach(function (name) {
    ordinary[name] = Reflect[name];
  });
  var hasOwn = Object.prototype.hasOwnProperty;
  var PageProxy = Proxy;
  var PageString = String;
  var PageTypeError = TypeError;
  var LOCAL = 0;
  var SESSION = 1;
  var propertyNames = ['localStorage', 'sessionStorage'];
  var methodNames = ['key', 'getItem', 'setItem', 'removeItem', 'clear'];
  var toStringTag = Symbol.toStringTag;

  var objects = [null, null];
  var Storage = null;
  var proto = null;

  function kindOf(self, name) {
    if (self !== null && (self === objects[LOCAL] || self === objects[SESSION])) return self === objects[LOCAL] ? LOCAL : SESSION;
    throw new PageTypeError("Failed to execute '" + name + "' on 'Storage': Illegal invocation");
  }
  // A DOMString argument: ToString, which a symbol refuses.
  function text(value) {
    if (typeof value === 'symbol') throw new PageTypeError('Cannot convert a Symbol value to a string');
    return PageString(value);
  }
  function required(args, count, name) {
    if (args.length < count) {
      throw new PageTypeError("Failed to execute '" + name + "' on 'Storage': " + count + ' argument' +
                              (count > 1 ? 's' : '') + ' required, but only ' + args.length + ' present.');
    }
  }
  function setItem(kind, key, value, failure) {
    if (!native.set(kind, key, value)) {
      throw services.domException(failure + ": Setting the value of '" + key + "' exceeded the quota.",
                                  'QuotaExceededError');
    }
  }

  var members = {
    key(index) {
      var kind = kindOf(this, 'key');
      required(arguments, 1, 'key');
      return native.key(kind, index >>> 0);
    },
    getItem(key) {
      var kind = kindOf(this, 'getItem');
      required(arguments, 1, 'getItem');
      return native.get(kind, text(key));
    },
    setItem(key, value) {
      var kind = kindOf(this, 'setItem');
      required(arguments, 2, 'setItem');
      key = text(key);
      setItem(kind, key, text(value), "Failed to execute 'setItem' on 'Storage'");
    },
    removeItem(key) {
      var kind = kindOf(this, 'removeItem');
      required(arguments, 1, 'removeItem');
      native.remove(kind, text(key));
    },
    clear() {
      native.clear(kindOf(this, 'clear'));
    }
  };
  // The interface, made when the page first uses storage or names it.
  function theInterface() {
    if (Storage) return Storage;
    Storage = services.nativeFn(function Storage() { throw new PageTypeError('Illegal constructor'); }, 'Storage');
    proto = Storage.prototype;
    defineProperty(proto, toStringTag, {value: 'Storage', configurable: true});
    defineProperty(proto, 'length', {get: services.nativeFn(function () {
      return native.length(kindOf(this, 'length'));
    }, 'get length'), enumerable: true, configurable: true});
    for (var i = 0; i < methodNames.length; i++) {
      defineProperty(proto, methodNames[i], {value: services.nativeFn(members[methodNames[i]], methodNames[i]),
                                             writable: true, enumerable: true, configurable: true});
    }
    return Storage;
  }

  // Whether a key shows as a property: not when the prototype chain has
  // that name (`getItem` stays the method even when a key is "getItem").
  function hidden(target, name) {
    for (var object = target; object !== null; object = getPrototypeOf(object)) {
      if (apply(hasOwn, object, [name])) return true;
    }
    return false;
  }
  function shown(target, kind, name) {
    return typeof name === 'string' && !hidden(target, name) && native.get(kind, name) !== null;
  }
  function make(kind) {
    theInterface();
    var target = create(proto);
    var handler = {
      get: function (target, name, receiver) {
        if (shown(target, kind, name)) return native.get(kind, name);
        return ordinary.get(target, name, receiver);
      },
      set: function (target, name, value, receiver) {
        if (typeof name === 'string' && receiver === objects[kind]) {
          setItem(kind, name, text(value), "Failed to set the '" + name + "' property on 'Storage'");
          return true;
        }
        return ordinary.set(target, name, value, receiver);
      },
      has: function (target, name) { return shown(target, kind, name) || ordinary.has(target, name); },
      deleteProperty: function (target, name) {
        if (shown(target, kind, name)) {
          native.remove(kind, name);
          return true;
        }
        return ordinary.deleteProperty(target, name);
      },
      defineProperty: function (target, name, descriptor) {
        if (typeof name !== 'string') return ordinary.defineProperty(target, name, descriptor);
        if (!apply(hasOwn, descriptor, ['value']) || apply(hasOwn, descriptor, ['get']) ||
            apply(hasOwn, descriptor, ['set'])) {
          return false;
        }
        setItem(kind, name, text(descriptor.value), "Failed to set the '" + name + "' property on 'Storage'");
        return true;
      },
      getOwnPropertyDescriptor: function (target, name) {
        if (shown(target, kind, name)) {
          return {value: native.get(kind, name), writable: true, enumerable: true, configurable: true};
        }
        return ordinary.getOwnPropertyDescriptor(target, name);
      },
      ownKeys: function (target) {
        var stored = native.keys(kind);
        var keys = [];
        for (var i = 0; i < stored.length; i++) {
          if (!hidden(target, stored[i])) keys[keys.length] = stored[i];
        }
        var own = ordinary.ownKeys(target);
        for (var j = 0; j < own.length; j++) keys[keys.length] = own[j];
        return keys;
      },
      preventExtensions: function () { return false; },
      setPrototypeOf: function (target, prototype) { return prototype === getPrototypeOf(target); }
    };
    return new PageProxy(target, handler);
  }

  function storage(kind) {
    if (!native.available()) {
      throw services.domException("Failed to read the '" + propertyNames[kind] +
                                  "' property from 'Window': Access is denied for this document.", 'SecurityError');
    }
    if (!objects[kind]) objects[kind] = make(kind);
    return objects[kind];
  }
  services.accessor(global, 'localStorage', function () { return storage(LOCAL); });
  services.accessor(global, 'sessionStorage', function () { return storage(SESSION); });
  services.lazy.Storage = theInterface;

  // A change another document made: "storage" at this window, its area this
  // realm's own object.
  native.listen(function (kind, key, oldValue, newValue, url) {
    var init = port.newObject();
    init.key = key;
    init.oldValue = oldValue;
    init.newValue = newValue;
    init.url = url;
    init.storageArea = storage(kind);
    port.fire(services.windowEngine, 'storage', init, 'StorageEvent');
  });
};
