// What the DOM library lacks of the tree's interfaces: the newer node
// methods, the document's collections and facts.
'use strict';

var impl = require('domino/lib/impl');
var FilteredElementList = require('domino/lib/FilteredElementList');
var Hooks = require('./Hooks');
// First: the tree's changes are reported around the library's own operations,
// inside the bounds below.
var Mutations = require('./Mutations');

var Node = impl.Node;
var NodeProto = Node.prototype;
var ElementProto = impl.Element.prototype;
var DocumentProto = impl.Document.prototype;
var FragmentProto = impl.DocumentFragment.prototype;
var HTMLElementProto = impl.HTMLElement.prototype;
var DOMException = impl.DOMException;
var defineProperty = Object.defineProperty;

function getter(proto, name, get, set) {
  defineProperty(proto, name, {configurable: true, get: get, set: set});
}
function method(proto, name, fn) {
  defineProperty(proto, name, {configurable: true, writable: true, value: fn});
}

// --- nodes ---
getter(NodeProto, 'isConnected', function () {
  var node = this;
  while (node.parentNode) node = node.parentNode;
  return node.nodeType === 9;
});
method(NodeProto, 'getRootNode', function getRootNode() {
  var node = this;
  while (node.parentNode) node = node.parentNode;
  return node;
});

// Nodes nest at most this deep through the DOM's methods (the parser keeps
// its own bound). Every insertion looks up its parent's ancestors, so without
// one a chain built a node at a time costs as the square of its depth.
var deepestNesting = 1024;
var insertOrReplace = NodeProto._insertOrReplace;
method(NodeProto, '_insertOrReplace', function (parent, before, isReplace) {
  var depth = 0;
  for (var node = parent; node; node = node.parentNode) {
    if (++depth >= deepestNesting) {
      var error = new DOMException(DOMException.HIERARCHY_REQUEST_ERR);
      defineProperty(error, 'message', {value: 'The tree would nest deeper than ' + deepestNesting +
                                        " levels, the web view's limit.", configurable: true, writable: true});
      throw error;
    }
  }
  return insertOrReplace.call(this, parent, before, isReplace);
});

// Nodes and texts as one fragment, as ParentNode's and ChildNode's methods take them.
function fragmentOf(document, items) {
  if (items.length === 1 && items[0] instanceof Node) return items[0];
  var fragment = document.createDocumentFragment();
  for (var i = 0; i < items.length; i++) {
    var item = items[i];
    fragment.appendChild(item instanceof Node ? item : document.createTextNode(String(item)));
  }
  return fragment;
}
function ownerOf(node) { return node.nodeType === 9 ? node : node.ownerDocument; }

// The library's collection of an element's children, found on first use (a
// document made here, before every prototype has its final members, would
// slow every later lookup).
var ChildrenProto = null;
function childrenProto(node) {
  if (!ChildrenProto) ChildrenProto = Object.getPrototypeOf(ownerOf(node).createElement('p').children);
  return ChildrenProto;
}
function elementChildren(node) {
  var list = [];
  for (var child = node.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 1) list.push(child);
  }
  return list;
}

[ElementProto, DocumentProto, FragmentProto].forEach(function (proto) {
  method(proto, 'prepend', function prepend() {
    var node = fragmentOf(ownerOf(this), arguments);
    this.insertBefore(node, this.firstChild);
  });
  method(proto, 'append', function append() {
    var node = fragmentOf(ownerOf(this), arguments);
    this.insertBefore(node, null);
  });
  method(proto, 'replaceChildren', function replaceChildren() {
    var node = fragmentOf(ownerOf(this), arguments);
    this._ensureInsertValid(node, null, true);
    var parent = this;
    Mutations.replaceAll(this, function () {
      while (parent.firstChild) parent.removeChild(parent.firstChild);
      if (node.nodeType !== 11 || node.firstChild) parent.insertBefore(node, null);
    }, this, []);
  });
  if (proto !== ElementProto) {
    // The element children of a document or fragment, as an element's own
    // (the library's collection for elements, on another parent).
    getter(proto, 'children', function () {
      if (!this._kestraneChildren) {
        var children = Object.create(childrenProto(this));
        children.element = this;
        children.lastModTime = undefined;
        children.updateCache();
        defineProperty(this, '_kestraneChildren', {value: children});
      }
      return this._kestraneChildren;
    });
    getter(proto, 'firstElementChild', function () { return elementChildren(this)[0] || null; });
    getter(proto, 'lastElementChild', function () {
      var list = elementChildren(this);
      return list[list.length - 1] || null;
    });
    getter(proto, 'childElementCount', function () { return elementChildren(this).length; });
  }
});
method(FragmentProto, 'getElementById', function getElementById(id) {
  id = String(id);
  if (!id) return null;
  var found = null;
  (function walk(node) {
    for (var child = node.firstChild; child && !found; child = child.nextSibling) {
      if (child.nodeType !== 1) continue;
      if (child.getAttribute('id') === id) found = child;
      else walk(child);
    }
  })(this);
  return found;
});

method(ElementProto, 'webkitMatchesSelector', ElementProto.matches);
// A collection's element by id, else by name.
method(FilteredElementList.prototype, 'namedItem', function namedItem(name) {
  name = String(name);
  if (!name) return null;
  var length = this.length, i, element;
  for (i = 0; i < length; i++) {
    element = this.item(i);
    if (element.getAttribute('id') === name) return element;
  }
  for (i = 0; i < length; i++) {
    element = this.item(i);
    if (element.getAttribute('name') === name) return element;
  }
  return null;
});
var classList = Object.getOwnPropertyDescriptor(ElementProto, 'classList');
getter(ElementProto, 'classList', classList.get, function (value) { this.classList.value = String(value); });
getter(ElementProto, 'slot', function () { return this.getAttribute('slot') || ''; },
       function (value) { this.setAttribute('slot', String(value)); });

// --- documents ---
function collection(name, filter) {
  getter(DocumentProto, name, function () {
    var key = '_kestrane_' + name;
    if (!this[key]) defineProperty(this, key, {value: new FilteredElementList(this, filter)});
    return this[key];
  });
}
collection('forms', function (e) { return e.localName === 'form' && e.isHTML; });
collection('scripts', function (e) { return e.localName === 'script' && e.isHTML; });
collection('images', function (e) { return e.localName === 'img' && e.isHTML; });
collection('embeds', function (e) { return e.localName === 'embed' && e.isHTML; });
collection('plugins', function (e) { return e.localName === 'embed' && e.isHTML; });
collection('links', function (e) {
  return (e.localName === 'a' || e.localName === 'area') && e.isHTML && e.hasAttribute('href');
});
collection('anchors', function (e) { return e.localName === 'a' && e.isHTML && e.hasAttribute('name'); });

getter(DocumentProto, 'referrer', function () { return this._kestraneReferrer || ''; });
getter(DocumentProto, 'currentScript', function () { return this._currentScript || null; });
// Hidden while its web view is in no window (WebDocument::setFramesPaused).
getter(DocumentProto, 'hidden', function () { return this._kestraneHidden === true; });
getter(DocumentProto, 'visibilityState', function () { return this._kestraneHidden === true ? 'hidden' : 'visible'; });
getter(DocumentProto, 'cookie', function () { return ''; }, function () {});
getter(DocumentProto, 'lastModified', function () {
  var d = new Date();
  function two(n) { return (n < 10 ? '0' : '') + n; }
  return two(d.getMonth() + 1) + '/' + two(d.getDate()) + '/' + d.getFullYear() + ' ' + two(d.getHours()) + ':' +
    two(d.getMinutes()) + ':' + two(d.getSeconds());
});
getter(DocumentProto, 'designMode', function () { return 'off'; }, function () {});
getter(DocumentProto, 'defaultView', function () { return this._kestraneWindow || null; },
       function (value) { this._kestraneWindow = value; });
method(DocumentProto, 'hasFocus', function hasFocus() { return !!this._kestraneWindow; });
method(DocumentProto, 'execCommand', function execCommand() { return false; });
method(DocumentProto, 'queryCommandSupported', function queryCommandSupported() { return false; });
method(DocumentProto, 'elementFromPoint', function elementFromPoint() { return null; });

// Documents a page's document makes reach the page through it.
var ImplementationProto = impl.DOMImplementation.prototype;
['createHTMLDocument', 'createDocument'].forEach(function (name) {
  var make = ImplementationProto[name];
  method(ImplementationProto, name, function () {
    var document = make.apply(this, arguments);
    if (this.contextObject) defineProperty(document, '_kestraneOwner', {value: this.contextObject, writable: true});
    return document;
  });
});
var templateContent = Object.getOwnPropertyDescriptor(impl.HTMLTemplateElement.prototype, 'content');
getter(impl.HTMLTemplateElement.prototype, 'content', function () {
  var content = templateContent.get.call(this);
  var document = content.ownerDocument;
  if (document && !document._kestraneOwner && document !== this.ownerDocument) {
    defineProperty(document, '_kestraneOwner', {value: this.ownerDocument, writable: true});
  }
  return content;
});

// Tree walkers' and node iterators' filters are the page's: they are given
// the page's nodes, and `filter` answers what the page gave.
['createTreeWalker', 'createNodeIterator'].forEach(function (name) {
  var make = DocumentProto[name];
  method(DocumentProto, name, function (root, whatToShow, filter) {
    var hooks = Hooks.of(this);
    var given = filter === undefined ? null : filter;
    var adapter = given;
    if (given !== null && hooks) {
      adapter = function (node) {
        var page = hooks.wrap(node);
        return typeof given === 'function' ? given.call(undefined, page) : given.acceptNode(page);
      };
    }
    var walker = make.call(this, root, whatToShow, adapter);
    defineProperty(walker, '_kestraneFilter', {value: given});
    return walker;
  });
  var proto = require(name === 'createTreeWalker' ? 'domino/lib/TreeWalker' : 'domino/lib/NodeIterator').prototype;
  getter(proto, 'filter', function () { return this._kestraneFilter === undefined ? this._filter : this._kestraneFilter; });
});

// --- elements a user reads ---
// innerText without layout: the text of rendered elements, blocks on lines
// of their own, <br> a line break.
var blockTags = {};
('address article aside blockquote body caption center dd details dialog dir div dl dt fieldset figcaption ' +
 'figure footer form h1 h2 h3 h4 h5 h6 header hgroup hr html legend li main menu nav ol p pre section summary ' +
 'table tbody td tfoot th thead tr ul').split(' ').forEach(function (tag) { blockTags[tag] = true; });
var hiddenTags = {script: true, style: true, template: true, noscript: true, head: true, title: true, meta: true,
                  link: true, datalist: true, option: false};
function innerText(element) {
  var out = '';
  function walk(node, pre) {
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3) {
        out += pre ? child.data : child.data.replace(/[ \t\n\r\f]+/g, ' ');
        continue;
      }
      if (child.nodeType !== 1) continue;
      var tag = child.localName;
      if (hiddenTags[tag] || child.hasAttribute('hidden')) continue;
      if (Hooks.isHidden && Hooks.isHidden(child)) continue;
      if (tag === 'br') { out += '\n'; continue; }
      var block = blockTags[tag];
      if (block && out && out[out.length - 1] !== '\n') out += '\n';
      walk(child, pre || tag === 'pre' || tag === 'textarea');
      if (tag === 'td' || tag === 'th') out += '\t';
      else if (block && out && out[out.length - 1] !== '\n') out += '\n';
    }
  }
  walk(element, element.localName === 'pre');
  return out.replace(/ *\n */g, '\n').replace(/^[ \n]+|[ \n]+$/g, '').replace(/\t\n/g, '\n').replace(/ {2,}/g, ' ');
}
function setText(element, value) {
  var lines = String(value === null || value === undefined ? '' : value).split(/\r\n|\r|\n/);
  while (element.firstChild) element.removeChild(element.firstChild);
  var document = element.ownerDocument;
  lines.forEach(function (line, i) {
    if (i > 0) element.appendChild(document.createElement('br'));
    if (line) element.appendChild(document.createTextNode(line));
  });
}
getter(HTMLElementProto, 'innerText', function () { return innerText(this); }, function (value) { setText(this, value); });
getter(HTMLElementProto, 'outerText', function () { return innerText(this); }, function (value) {
  var parent = this.parentNode;
  if (!parent) throw new DOMException(DOMException.NO_MODIFICATION_ALLOWED_ERR);
  var holder = this.ownerDocument.createElement('span');
  setText(holder, value);
  while (holder.firstChild) parent.insertBefore(holder.firstChild, this);
  parent.removeChild(this);
});

function reflectString(name, attribute, fallback) {
  getter(HTMLElementProto, name, function () {
    var value = this.getAttribute(attribute);
    return value === null ? fallback : value;
  }, function (value) { this.setAttribute(attribute, String(value)); });
}
reflectString('autocapitalize', 'autocapitalize', '');
reflectString('inputMode', 'inputmode', '');
reflectString('enterKeyHint', 'enterkeyhint', '');
getter(HTMLElementProto, 'translate', function () { return this.getAttribute('translate') !== 'no'; },
       function (value) { this.setAttribute('translate', value ? 'yes' : 'no'); });
getter(HTMLElementProto, 'draggable', function () {
  var value = this.getAttribute('draggable');
  if (value === 'true') return true;
  if (value === 'false') return false;
  return this.localName === 'img' || (this.localName === 'a' && this.hasAttribute('href'));
}, function (value) { this.setAttribute('draggable', value ? 'true' : 'false'); });
getter(HTMLElementProto, 'spellcheck', function () { return this.getAttribute('spellcheck') !== 'false'; },
       function (value) { this.setAttribute('spellcheck', value ? 'true' : 'false'); });
getter(HTMLElementProto, 'contentEditable', function () {
  var value = this.getAttribute('contenteditable');
  if (value === null) return 'inherit';
  value = value.toLowerCase();
  return value === '' || value === 'true' ? 'true' : value === 'false' ? 'false' : 'inherit';
}, function (value) {
  value = String(value).toLowerCase();
  if (value === 'inherit') this.removeAttribute('contenteditable');
  else if (value === 'true' || value === 'false') this.setAttribute('contenteditable', value);
  else throw new DOMException(DOMException.SYNTAX_ERR);
});
getter(HTMLElementProto, 'isContentEditable', function () {
  for (var element = this; element && element.nodeType === 1; element = element.parentNode) {
    var value = element.getAttribute('contenteditable');
    if (value === null) continue;
    return value === '' || value.toLowerCase() === 'true';
  }
  return false;
});

// --- shadow roots: a fragment of its own behind an element ---
var Fragment = impl.DocumentFragment;
function ShadowRoot(host, mode) {
  Fragment.call(this, host.ownerDocument);
  defineProperty(this, '_host', {value: host});
  defineProperty(this, '_mode', {value: mode});
}
ShadowRoot.prototype = Object.create(FragmentProto, {
  mode: {get: function () { return this._mode; }},
  host: {get: function () { return this._host; }},
  delegatesFocus: {get: function () { return false; }},
  slotAssignment: {get: function () { return 'named'; }},
  activeElement: {get: function () { return null; }},
  innerHTML: {get: function () { return this.serialize(); }, set: function (html) {
    var holder = this.ownerDocument.createElement('div');
    holder.innerHTML = String(html);
    var root = this;
    Mutations.replaceAll(this, function () {
      while (root.firstChild) root.removeChild(root.firstChild);
      var fragment = root.ownerDocument.createDocumentFragment();
      while (holder.firstChild) fragment.appendChild(holder.firstChild);
      root.appendChild(fragment);
    }, this, []);
  }}
});
var shadowHosts = {};
('article aside blockquote body div footer h1 h2 h3 h4 h5 h6 header main nav p section span').split(' ')
  .forEach(function (tag) { shadowHosts[tag] = true; });
method(ElementProto, 'attachShadow', function attachShadow(init) {
  var mode = init && init.mode;
  if (mode !== 'open' && mode !== 'closed') throw new TypeError("Failed to execute 'attachShadow': The provided value '" + mode + "' is not a valid ShadowRootMode.");
  var custom = this.localName.indexOf('-') > 0;
  if (!this.isHTML || (!shadowHosts[this.localName] && !custom) || this._shadowRoot) {
    throw new DOMException(DOMException.NOT_SUPPORTED_ERR);
  }
  var root = new ShadowRoot(this, mode);
  defineProperty(this, '_shadowRoot', {value: root});
  return root;
});
getter(ElementProto, 'shadowRoot', function () {
  return this._shadowRoot && this._shadowRoot._mode === 'open' ? this._shadowRoot : null;
});
var getRootNode = NodeProto.getRootNode;
method(NodeProto, 'getRootNode', function (options) {
  var root = getRootNode.call(this);
  while (options && options.composed && root instanceof ShadowRoot) root = getRootNode.call(root._host);
  return root;
});
getter(NodeProto, 'isConnected', function () {
  var root = getRootNode.call(this);
  while (root instanceof ShadowRoot) root = getRootNode.call(root._host);
  return root.nodeType === 9;
});

// --- aborting: a controller and its signal, an event target of the page's document ---
function AbortSignal(document) {
  defineProperty(this, '_kestraneDocument', {value: document});
  defineProperty(this, '_aborted', {value: false, writable: true});
  defineProperty(this, '_reason', {value: undefined, writable: true});
  defineProperty(this, '_algorithms', {value: [], writable: true});
}
AbortSignal.prototype = Object.create(Object.getPrototypeOf(NodeProto), {
  aborted: {get: function () { return this._aborted; }},
  reason: {get: function () { return this._reason; }},
  onabort: {get: function () { return this._getEventHandler('abort'); },
            set: function (handler) { this._setEventHandler('abort', handler); }},
  throwIfAborted: {value: function throwIfAborted() { if (this._aborted) throw this._reason; }},
  _addAbortAlgorithm: {value: function (algorithm) { if (!this._aborted) this._algorithms.push(algorithm); }},
  _abort: {value: function (reason) {
    if (this._aborted) return;
    this._aborted = true;
    this._reason = reason !== undefined ? reason : new DOMException(DOMException.ABORT_ERR);
    var algorithms = this._algorithms;
    this._algorithms = [];
    algorithms.forEach(function (algorithm) { algorithm(); });
    require('./Events').fire(this, 'abort');
  }}
});
function AbortController(document) {
  defineProperty(this, '_signal', {value: new AbortSignal(document)});
}
AbortController.prototype = Object.create(Object.prototype, {
  signal: {get: function () { return this._signal; }},
  abort: {value: function abort(reason) { this._signal._abort(reason); }}
});

module.exports = {fragmentOf: fragmentOf, innerText: innerText, ShadowRoot: ShadowRoot, AbortSignal: AbortSignal,
                  AbortController: AbortController};
