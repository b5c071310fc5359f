// The DOM library as the web view bundles it (esbuild, at build time).
// Inline event handler attributes ("onclick=...") are compiled in the page's
// own context by the document's hooks, on their first call (the parser makes
// them before the document has its hooks): the library's context never runs
// page code.
var sloppy = require('domino/lib/sloppy');
sloppy.EventHandlerBuilder_build = function () {
  var body = String(this.body);
  var document = this.document;
  var element = this.element;
  var form = this.form && this.form.nodeType ? this.form : null;
  var compiled = null;
  return function (event) {
    var hooks = document && document._kestrane;
    if (!hooks) return undefined;
    if (!compiled) compiled = hooks.compileHandler(body, element, form, document);
    return compiled.call(this, event);
  };
};
sloppy.Window_run = function () {};
module.exports = require('domino');
