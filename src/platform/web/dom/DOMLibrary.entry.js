// The DOM engine as the web view bundles it (esbuild, at build time, from
// the DOM library with this tree's patches applied).

// The library defines its prototypes' members as fixed (not configurable,
// not writable); the engine replaces and extends some of them, so while the
// library loads its definitions are made configurable. Only the engine's own
// context ever sees these prototypes.
var create = Object.create;
var defineProperty = Object.defineProperty;
var defineProperties = Object.defineProperties;
function loosen(descriptor) {
  if (descriptor && typeof descriptor === 'object') {
    if (!('configurable' in descriptor)) descriptor.configurable = true;
    if ('value' in descriptor && !('writable' in descriptor)) descriptor.writable = true;
  }
  return descriptor;
}
function loosenAll(descriptors) {
  if (descriptors && typeof descriptors === 'object') {
    Object.keys(descriptors).forEach(function (key) { loosen(descriptors[key]); });
  }
  return descriptors;
}
Object.create = function (proto, descriptors) {
  return descriptors === undefined ? create(proto) : create(proto, loosenAll(descriptors));
};
Object.defineProperty = function (object, key, descriptor) { return defineProperty(object, key, loosen(descriptor)); };
Object.defineProperties = function (object, descriptors) { return defineProperties(object, loosenAll(descriptors)); };
try {
  // Inline event handler attributes ("onclick=...") are compiled in the
  // page's own realm when first read or run: the engine's context never runs
  // page code.
  var sloppy = require('domino/lib/sloppy');
  var Hooks = require('./engine/Hooks');
  sloppy.EventHandlerBuilder_build = function () {
    return new Hooks.LazyHandler(this.body, this.document, this.form, this.element);
  };
  sloppy.Window_run = function () {};
  require('domino');
  require('domino/lib/impl');
} finally {
  Object.create = create;
  Object.defineProperty = defineProperty;
  Object.defineProperties = defineProperties;
}
module.exports = require('./engine/Engine');
