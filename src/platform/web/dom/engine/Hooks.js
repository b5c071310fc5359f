// How the library reaches a document's page: the hooks the page's realm gave
// the document (wrapping the library's objects into the page's, reporting
// errors, following links), found from any node, event target or document.
'use strict';

// The document a node belongs to; documents a page's document made (its
// implementation's, a template's contents) reach the page through it.
function documentOf(target) {
  if (!target) return null;
  if (target.nodeType === 9) return target;
  if (target.ownerDocument) return target.ownerDocument;
  if (target._kestraneDocument) return target._kestraneDocument;
  if (target.nodeType === 2 && target.ownerElement) return target.ownerElement.ownerDocument;
  return null;
}

function of(target) {
  var document = documentOf(target);
  for (var depth = 0; document && depth < 8; depth++) {
    if (document._kestrane) return document._kestrane;
    document = document._kestraneOwner || null;
  }
  return null;
}

// A handler from a content attribute, compiled by the page when first needed.
function LazyHandler(body, document, form, element) {
  this.body = String(body);
  this.document = document;
  this.form = form && form.nodeType ? form : null;
  this.element = element;
}
LazyHandler.prototype.compile = function () {
  var hooks = of(this.document);
  if (!hooks) return null;
  return hooks.compileHandler(this.body, this.element, this.form, this.document);
};

var start = Date.now();
module.exports = {
  of: of,
  documentOf: documentOf,
  LazyHandler: LazyHandler,
  now: function () { return Date.now() - start; }
};
