// structuredClone: the structured clone algorithm on the page's own values
// (primitives, wrappers of primitives, Date, RegExp, ArrayBuffer and its
// views, Map, Set, the Error types, arrays and objects, cycles kept). A
// function, a symbol, a DOM object or a weak collection cannot be cloned
// (DataCloneError). A transfer list is not honoured: buffers are copied and
// the sender's stay usable. History states are cloned with the same function.
'use strict';

module.exports = function install(services) {
  var apply = Reflect.apply;
  var ownKeys = Reflect.ownKeys;
  var getDescriptor = Object.getOwnPropertyDescriptor;
  var getPrototypeOf = Object.getPrototypeOf;
  var isArray = Array.isArray;
  var isView = ArrayBuffer.isView;
  var PageMap = Map;
  var mapGet = Map.prototype.get;
  var mapSet = Map.prototype.set;
  var mapHas = Map.prototype.has;
  var mapSize = getDescriptor(Map.prototype, 'size').get;
  var mapEntries = Map.prototype.entries;
  var PageSet = Set;
  var setAdd = Set.prototype.add;
  var setSize = getDescriptor(Set.prototype, 'size').get;
  var setValues = Set.prototype.values;
  var iteratorNext = getPrototypeOf(new Map().entries()).next;
  var setIteratorNext = getPrototypeOf(new Set().values()).next;
  var weakMapHas = WeakMap.prototype.has;
  var weakSetHas = WeakSet.prototype.has;
  var PageDate = Date;
  var dateTime = Date.prototype.getTime;
  var PageRegExp = RegExp;
  var regExpSource = getDescriptor(RegExp.prototype, 'source').get;
  var regExpFlags = getDescriptor(RegExp.prototype, 'flags').get;
  var PageArrayBuffer = ArrayBuffer;
  var bufferLength = getDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  var bufferSlice = ArrayBuffer.prototype.slice;
  var TypedArray = getPrototypeOf(Uint8Array);
  var typedBuffer = getDescriptor(TypedArray.prototype, 'buffer').get;
  var typedOffset = getDescriptor(TypedArray.prototype, 'byteOffset').get;
  var typedLength = getDescriptor(TypedArray.prototype, 'length').get;
  var typedTag = getDescriptor(TypedArray.prototype, Symbol.toStringTag).get;
  var PageDataView = DataView;
  var viewBuffer = getDescriptor(DataView.prototype, 'buffer').get;
  var viewOffset = getDescriptor(DataView.prototype, 'byteOffset').get;
  var viewLength = getDescriptor(DataView.prototype, 'byteLength').get;
  var typedArrays = {Int8Array: Int8Array, Uint8Array: Uint8Array, Uint8ClampedArray: Uint8ClampedArray,
    Int16Array: Int16Array, Uint16Array: Uint16Array, Int32Array: Int32Array, Uint32Array: Uint32Array,
    Float32Array: Float32Array, Float64Array: Float64Array, BigInt64Array: BigInt64Array, BigUint64Array: BigUint64Array};
  var primitives = [[Boolean, Boolean.prototype.valueOf], [Number, Number.prototype.valueOf],
                    [String, String.prototype.valueOf], [BigInt, BigInt.prototype.valueOf]];
  var PageObject = Object;
  var errorTypes = {Error: Error, EvalError: EvalError, RangeError: RangeError, ReferenceError: ReferenceError,
                    SyntaxError: SyntaxError, TypeError: TypeError, URIError: URIError};
  var errorProto = Error.prototype;
  var isPrototypeOf = Object.prototype.isPrototypeOf;
  var defineProperty = Object.defineProperty;
  var objectToString = Object.prototype.toString;
  var toText = String;

  // Whether `call(value)` works: the brand check of a built-in.
  function is(method, value) {
    try {
      apply(method, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }
  function field(object, name) {
    var descriptor = getDescriptor(object, name);
    return descriptor && 'value' in descriptor ? descriptor.value : undefined;
  }

  function makeClone(where) {
    function fail(what) {
      return services.domException("Failed to execute '" + where + "': " + what + ' could not be cloned.',
                                   'DataCloneError');
    }
    function clone(value, memory) {
      var type = typeof value;
      if (type === 'symbol') throw fail(toText(value));
      if (type === 'function') throw fail(describeFunction(value));
      if (value === null || type !== 'object') return value;
      if (apply(mapHas, memory, [value])) return apply(mapGet, memory, [value]);
      if (services.engineOf(value) !== undefined) throw fail(apply(objectToString, value, []).slice(8, -1) + ' object');
      var copy;
      for (var i = 0; i < primitives.length; i++) {
        if (is(primitives[i][1], value)) {
          copy = PageObject(apply(primitives[i][1], value, []));
          apply(mapSet, memory, [value, copy]);
          return copy;
        }
      }
      if (is(dateTime, value)) copy = new PageDate(apply(dateTime, value, []));
      else if (is(regExpFlags, value) && is(regExpSource, value)) {
        copy = new PageRegExp(apply(regExpSource, value, []), apply(regExpFlags, value, []));
      } else if (is(bufferLength, value)) copy = apply(bufferSlice, value, [0]);
      else if (isView(value)) return cloneView(value, memory);
      else if (is(mapSize, value)) return cloneMap(value, memory);
      else if (is(setSize, value)) return cloneSet(value, memory);
      else if (is(weakMapHas, value) || is(weakSetHas, value) || isPromise(value)) {
        throw fail(apply(objectToString, value, []).slice(8, -1) + ' object');
      } else if (apply(isPrototypeOf, errorProto, [value])) return cloneError(value, memory);
      else if (isArray(value)) {
        copy = new Array(value.length >>> 0);
        apply(mapSet, memory, [value, copy]);
        copyFields(value, copy, memory);
        return copy;
      } else {
        copy = {};
        apply(mapSet, memory, [value, copy]);
        copyFields(value, copy, memory);
        return copy;
      }
      apply(mapSet, memory, [value, copy]);
      return copy;
    }
    function copyFields(from, to, memory) {
      var keys = ownKeys(from);
      for (var i = 0; i < keys.length; i++) {
        var key = keys[i];
        if (typeof key !== 'string') continue;
        var descriptor = getDescriptor(from, key);
        if (!descriptor || !descriptor.enumerable) continue;
        defineProperty(to, key, {value: clone(from[key], memory), writable: true, enumerable: true,
                                 configurable: true});
      }
    }
    function cloneView(value, memory) {
      var copy;
      if (is(viewBuffer, value)) {
        copy = new PageDataView(clone(apply(viewBuffer, value, []), memory), apply(viewOffset, value, []),
                                apply(viewLength, value, []));
      } else {
        var Typed = typedArrays[apply(typedTag, value, [])];
        copy = new Typed(clone(apply(typedBuffer, value, []), memory), apply(typedOffset, value, []),
                         apply(typedLength, value, []));
      }
      apply(mapSet, memory, [value, copy]);
      return copy;
    }
    function cloneMap(value, memory) {
      var copy = new PageMap();
      apply(mapSet, memory, [value, copy]);
      var entries = [];
      var iterator = apply(mapEntries, value, []);
      for (var step = apply(iteratorNext, iterator, []); !step.done; step = apply(iteratorNext, iterator, [])) {
        entries[entries.length] = step.value;
      }
      for (var i = 0; i < entries.length; i++) {
        apply(mapSet, copy, [clone(entries[i][0], memory), clone(entries[i][1], memory)]);
      }
      return copy;
    }
    function cloneSet(value, memory) {
      var copy = new PageSet();
      apply(mapSet, memory, [value, copy]);
      var items = [];
      var iterator = apply(setValues, value, []);
      for (var step = apply(setIteratorNext, iterator, []); !step.done; step = apply(setIteratorNext, iterator, [])) {
        items[items.length] = step.value;
      }
      for (var i = 0; i < items.length; i++) apply(setAdd, copy, [clone(items[i], memory)]);
      return copy;
    }
    function cloneError(value, memory) {
      var name = field(value, 'name');
      if (name === undefined) name = value.name;
      var Type = errorTypes[typeof name === 'string' ? name : 'Error'] || Error;
      var message = field(value, 'message');
      var copy = message === undefined ? new Type() : new Type(toText(message));
      apply(mapSet, memory, [value, copy]);
      var stack = field(value, 'stack');
      if (typeof stack === 'string') defineProperty(copy, 'stack', {value: stack, writable: true, configurable: true});
      if ('cause' in value && getDescriptor(value, 'cause')) {
        defineProperty(copy, 'cause', {value: clone(field(value, 'cause'), memory), writable: true, configurable: true});
      }
      return copy;
    }
    return function (value) { return clone(value, new PageMap()); };
  }
  var PagePromise = Promise;
  function isPromise(value) { return value instanceof PagePromise; }
  function describeFunction(fn) {
    try {
      return toText(fn);
    } catch (e) {
      return 'function';
    }
  }

  var windowClone = makeClone("structuredClone' on 'Window");
  services.fn(services.global, 'structuredClone', function structuredClone(value) {
    if (arguments.length < 1) {
      throw new TypeError("Failed to execute 'structuredClone' on 'Window': 1 argument required, but only 0 present.");
    }
    return windowClone(value);
  });
  services.cloneFor = makeClone;
};
