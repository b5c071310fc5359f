// URL and URLSearchParams: the WHATWG classes of Debian's core-js, run in
// the page's realm the first time the page names either (the window script
// itself stays small for documents that never do). The library defines
// them on an object of ours that reads through to the window, so it neither
// wraps the window's fetch and Request nor sees anything it defines itself.
'use strict';

module.exports = function install(services) {
  var global = services.global;
  var nativeFn = services.nativeFn;
  var native = services.native;
  var create = Object.create;
  var defineProperty = Object.defineProperty;
  var made = null;
  var making = false;

  function make() {
    if (made) return made;
    // The library's feature test names URL: while it runs, the window has none
    // (the names are set once both are made).
    if (making) return {};
    making = true;
    try {
      var scope = create(global);
      ['URL', 'URLSearchParams', 'fetch', 'Request', 'Headers'].forEach(function (name) {
        defineProperty(scope, name, {value: undefined, writable: true, configurable: true});
      });
      native.urlLibrary()(scope);
      made = {URL: nativeFn(scope.URL, 'URL'), URLSearchParams: nativeFn(scope.URLSearchParams, 'URLSearchParams')};
      addNewerMembers(made.URL, made.URLSearchParams);
      services.value(global, 'URL', made.URL);
      services.value(global, 'URLSearchParams', made.URLSearchParams);
    } finally {
      making = false;
    }
    return made;
  }
  // What the standard gained after the library's version: URL.canParse and
  // URLSearchParams's size.
  function addNewerMembers(URL, URLSearchParams) {
    services.fn(URL, 'canParse', function canParse(url, base) {
      try {
        new URL(url, base);
        return true;
      } catch (e) {
        return false;
      }
    });
    var forEach = URLSearchParams.prototype.forEach;
    services.accessor(URLSearchParams.prototype, 'size', function () {
      var count = 0;
      Reflect.apply(forEach, this, [function () { count++; }]);
      return count;
    }, undefined, false);
  }
  services.lazy.URL = function () { return make().URL; };
  services.lazy.URLSearchParams = function () { return make().URLSearchParams; };
};
