// `crypto`: getRandomValues and randomUUID, randomness from the system.
// No `crypto.subtle`: pages that test for it find it absent.
'use strict';

module.exports = function install(services) {
  var global = services.global;
  var native = services.native;
  var nativeFn = services.nativeFn;
  var fn = services.fn;
  var accessor = services.accessor;
  var defineProperty = Object.defineProperty;
  var getPrototypeOf = Object.getPrototypeOf;
  var create = Object.create;
  var apply = Reflect.apply;
  // The typed array's own kind, which a page cannot disguise.
  var kindOf = Object.getOwnPropertyDescriptor(getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get;
  var isView = ArrayBuffer.isView;
  var byteLengthOf = Object.getOwnPropertyDescriptor(getPrototypeOf(Uint8Array.prototype), 'byteLength').get;
  var integerKinds = {Int8Array: 1, Uint8Array: 1, Uint8ClampedArray: 1, Int16Array: 1, Uint16Array: 1,
                      Int32Array: 1, Uint32Array: 1, BigInt64Array: 1, BigUint64Array: 1};
  var kMostBytes = 65536;

  var Crypto = null;
  var crypto = null;
  function theInterface() {
    if (Crypto) return Crypto;
    Crypto = nativeFn(function Crypto() { throw new TypeError('Illegal constructor'); }, 'Crypto');
    defineProperty(Crypto.prototype, Symbol.toStringTag, {value: 'Crypto', configurable: true});
    fn(Crypto.prototype, 'getRandomValues', function getRandomValues(array) {
      var failed = "Failed to execute 'getRandomValues' on 'Crypto': ";
      if (!isView(array)) throw new TypeError(failed + "parameter 1 is not of type 'ArrayBufferView'.");
      var kind = apply(kindOf, array, []);
      if (!integerKinds[kind]) {
        throw services.domException(failed + "The provided ArrayBufferView is of type '" +
                                    (kind ? kind.replace(/Array$/, '') : 'DataView') +
                                    "', which is not an integer array type.", 'TypeMismatchError');
      }
      var length = apply(byteLengthOf, array, []);
      if (length > kMostBytes) {
        throw services.domException(failed + "The ArrayBufferView's byte length (" + length + ') exceeds the ' +
                                    'number of bytes of entropy available via this API (' + kMostBytes + ').',
                                    'QuotaExceededError');
      }
      native.randomFill(array);
      return array;
    });
    fn(Crypto.prototype, 'randomUUID', function randomUUID() { return native.randomUUID(); });
    return Crypto;
  }
  services.lazy.Crypto = theInterface;
  accessor(global, 'crypto', function () {
    if (!crypto) crypto = create(theInterface().prototype);
    return crypto;
  });
};
