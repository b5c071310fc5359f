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

// The computed styles and boxes of a connected document hold until its tree,
// an attribute, a control's state or a sheet changes: each such change moves
// the document's epoch, and what was worked out under an older one is dropped.
function touch(target) {
  var document = documentOf(target);
  if (document && document._kestraneEpoch !== undefined) document._kestraneEpoch++;
}
// Media queries and boxes also follow the viewport: a query from the page
// first checks it has not changed since the last.
function checkViewport(node) {
  var document = documentOf(node);
  var hooks = of(document);
  if (!document || document._kestraneEpoch === undefined || !hooks || !hooks.viewportWidth) return;
  var size = hooks.viewportWidth() + 'x' + hooks.viewportHeight();
  if (document._kestraneViewport !== size) {
    Object.defineProperty(document, '_kestraneViewport', {value: size, writable: true, configurable: true});
    touch(document);
  }
}
function memo(node, kind) {
  var document = documentOf(node);
  if (!document || document._kestraneEpoch === undefined || !node.rooted) return null;
  var memos = document._kestraneMemos;
  if (!memos || memos.epoch !== document._kestraneEpoch) {
    memos = {epoch: document._kestraneEpoch};
    Object.defineProperty(document, '_kestraneMemos', {value: memos, writable: true, configurable: true});
  }
  return memos[kind] || (memos[kind] = new Map());
}

var start = Date.now();
module.exports = {
  touch: touch,
  memo: memo,
  checkViewport: checkViewport,
  of: of,
  documentOf: documentOf,
  LazyHandler: LazyHandler,
  now: function () { return Date.now() - start; }
};
