// Node facts the DOM library leaves out or answers otherwise than the
// standard: where two nodes stand, a text's whole text, base URLs, XML
// documents and their CDATA sections, attributes as nodes, and the named
// node map's setters.
'use strict';

var impl = require('domino/lib/impl');
var URL = require('domino/lib/URL');

var Node = impl.Node;
var NodeProto = Node.prototype;
var DocumentProto = impl.Document.prototype;
var Attr = impl.Element._Attr;
var AttrProto = Attr.prototype;
var DOMException = impl.DOMException;
var defineProperty = Object.defineProperty;

function getter(proto, name, get, set) {
  defineProperty(proto, name, {configurable: true, get: get, set: set});
}
function method(proto, name, fn) {
  defineProperty(proto, name, {configurable: true, writable: true, value: fn});
}
function isAttr(node) { return node instanceof Attr; }
function documentOf(node) {
  if (isAttr(node)) return node.ownerDocument;
  return node.nodeType === 9 ? node : node.ownerDocument;
}

// --- where two nodes stand ---
var DISCONNECTED = 1, PRECEDING = 2, FOLLOWING = 4, CONTAINS = 8, CONTAINED_BY = 16, SPECIFIC = 32;
// Trees apart are ordered by when they were first compared: the answer
// stays the same for the same two trees.
var treeOrder = new WeakMap();
var trees = 0;
function orderOf(root) {
  var order = treeOrder.get(root);
  if (order === undefined) treeOrder.set(root, order = ++trees);
  return order;
}
function ancestry(node) {
  var chain = [];
  for (; node; node = node.parentNode) chain.push(node);
  return chain.reverse();
}
function indexOf(node) {
  var i = 0;
  for (var sibling = node.previousSibling; sibling; sibling = sibling.previousSibling) i++;
  return i;
}
function compareDocumentPosition(other) {
  if (!(other instanceof Node) && !isAttr(other)) {
    throw new TypeError("Failed to execute 'compareDocumentPosition' on 'Node': parameter 1 is not of type 'Node'.");
  }
  if (this === other) return 0;
  var node1 = other, node2 = this, attr1 = null, attr2 = null;
  if (isAttr(node1)) { attr1 = node1; node1 = attr1.ownerElement; }
  if (isAttr(node2)) {
    attr2 = node2;
    node2 = attr2.ownerElement;
    if (attr1 && node1 && node2 === node1) {
      var keys = node2._attrKeys;
      for (var i = 0; i < keys.length; i++) {
        var attr = node2._attrsByLName[keys[i]];
        if (attr === attr1) return SPECIFIC | PRECEDING;
        if (attr === attr2) return SPECIFIC | FOLLOWING;
      }
    }
  }
  var chain1 = node1 ? ancestry(node1) : null, chain2 = node2 ? ancestry(node2) : null;
  if (!chain1 || !chain2 || chain1[0] !== chain2[0]) {
    var first = chain1 ? chain1[0] : attr1, second = chain2 ? chain2[0] : attr2;
    return DISCONNECTED | SPECIFIC | (orderOf(first) < orderOf(second) ? PRECEDING : FOLLOWING);
  }
  if ((attr1 === null && chain2.indexOf(node1) >= 0 && node1 !== node2) || (node1 === node2 && attr2 !== null)) {
    return CONTAINS | PRECEDING;
  }
  if ((attr2 === null && chain1.indexOf(node2) >= 0 && node1 !== node2) || (node1 === node2 && attr1 !== null)) {
    return CONTAINED_BY | FOLLOWING;
  }
  for (var depth = 1; depth < chain1.length && depth < chain2.length; depth++) {
    if (chain1[depth] !== chain2[depth]) {
      return indexOf(chain1[depth]) < indexOf(chain2[depth]) ? PRECEDING : FOLLOWING;
    }
  }
  return chain1.length < chain2.length ? PRECEDING : FOLLOWING;
}
method(NodeProto, 'compareDocumentPosition', compareDocumentPosition);
method(NodeProto, 'contains', function contains(other) {
  if (other === null || other === undefined) return false;
  for (var node = other; node; node = node.parentNode) if (node === this) return true;
  return false;
});

// --- a text's whole text: the adjacent texts on both sides ---
function isText(node) { return node !== null && (node.nodeType === 3 || node.nodeType === 4); }
getter(impl.Text.prototype, 'wholeText', function () {
  var start = this;
  while (isText(start.previousSibling)) start = start.previousSibling;
  var text = '';
  for (var node = start; isText(node); node = node.nextSibling) text += node._data;
  return text;
});

// --- base URLs: the document's first base element with an href, else its URL ---
function baseURL(document) {
  var address = document._address || 'about:blank';
  var base = document.querySelector('base[href]');
  if (!base) return address;
  var fallback = address === 'about:blank' ? '/' : address;
  try {
    return new URL(fallback).resolve(base.getAttribute('href')) || address;
  } catch (e) {
    return address;
  }
}
getter(NodeProto, 'baseURI', function () { return baseURL(documentOf(this)); });
// A base element's href: its attribute resolved against the document's URL.
getter(impl.HTMLBaseElement.prototype, 'href', function () {
  var href = this.getAttribute('href');
  var address = this.ownerDocument._address || 'about:blank';
  if (href === null) return address;
  try {
    return new URL(address === 'about:blank' ? '/' : address).resolve(href) || href;
  } catch (e) {
    return href;
  }
}, function (value) { this.setAttribute('href', String(value)); });

// Selectors are strings: null is "null", as Web IDL converts it.
[impl.Element.prototype, DocumentProto, impl.DocumentFragment.prototype].forEach(function (proto) {
  ['matches', 'closest', 'querySelector', 'querySelectorAll', 'webkitMatchesSelector'].forEach(function (name) {
    var select = proto[name];
    if (typeof select !== 'function') return;
    method(proto, name, function (selectors) {
      if (arguments.length < 1) throw new TypeError('1 argument required, but only 0 present.');
      return select.call(this, String(selectors));
    });
  });
});

// --- documents: XML ones from createDocument, plain ones from `new Document()` ---
var XMLDocumentProto = Object.create(DocumentProto);
var PlainDocumentProto = Object.create(DocumentProto);
var ImplementationProto = impl.DOMImplementation.prototype;
var createDocument = ImplementationProto.createDocument;
method(ImplementationProto, 'createDocument', function (namespace, qualifiedName, doctype) {
  if (arguments.length < 2) {
    throw new TypeError("Failed to execute 'createDocument' on 'DOMImplementation': 2 arguments required, but only " +
                        arguments.length + ' present.');
  }
  namespace = namespace === undefined || namespace === null || namespace === '' ? null : String(namespace);
  qualifiedName = qualifiedName === null ? '' : String(qualifiedName);
  var document = createDocument.call(this, namespace, qualifiedName, doctype === undefined ? null : doctype);
  Object.setPrototypeOf(document, XMLDocumentProto);
  return document;
});
method(ImplementationProto, 'hasFeature', function hasFeature() { return true; });
// `new Document()`: a document that is neither HTML nor XML.
function plainDocument(owner) {
  var document = createDocument.call(owner.implementation, null, '', null);
  Object.setPrototypeOf(document, PlainDocumentProto);
  return document;
}

// --- CDATA sections: text that XML documents keep apart ---
function CDATASection(document, data) {
  impl.Text.call(this, document, data);
  this.nodeType = 4;
}
CDATASection.prototype = Object.create(impl.Text.prototype, {
  constructor: {value: CDATASection, writable: true, configurable: true},
  nodeName: {value: '#cdata-section', configurable: true},
  clone: {value: function clone() { return new CDATASection(this.ownerDocument, this._data); }, configurable: true}
});
impl.CDATASection = CDATASection;
method(DocumentProto, 'createCDATASection', function createCDATASection(data) {
  if (this.isHTML) throw new DOMException(DOMException.NOT_SUPPORTED_ERR);
  data = String(data);
  if (data.indexOf(']]>') >= 0) throw new DOMException(DOMException.INVALID_CHARACTER_ERR);
  return new CDATASection(this, data);
});

// --- attributes are nodes: of their element's document, with no children ---
Object.setPrototypeOf(AttrProto, Object.getPrototypeOf(NodeProto));
['createAttribute', 'createAttributeNS'].forEach(function (name) {
  var make = DocumentProto[name];
  method(DocumentProto, name, function () {
    var attr = make.apply(this, arguments);
    defineProperty(attr, '_ownerDocument', {value: this, writable: true, configurable: true});
    return attr;
  });
});
function hierarchyError() { throw new DOMException(DOMException.HIERARCHY_REQUEST_ERR); }
var attrValue = Object.getOwnPropertyDescriptor(AttrProto, 'value');
function setValue(value) { attrValue.set.call(this, value === null || value === undefined ? '' : value); }
var none = {parentNode: null, parentElement: null, firstChild: null, lastChild: null, previousSibling: null,
            nextSibling: null};
Object.keys(none).forEach(function (name) { getter(AttrProto, name, function () { return null; }); });
getter(AttrProto, 'nodeType', function () { return 2; });
getter(AttrProto, 'nodeName', function () { return this.name; });
getter(AttrProto, 'ownerDocument', function () {
  if (this._ownerElement) return this._ownerElement.ownerDocument;
  return this._ownerDocument || null;
});
getter(AttrProto, 'nodeValue', attrValue.get, setValue);
getter(AttrProto, 'textContent', attrValue.get, setValue);
getter(AttrProto, 'isConnected', function () { return false; });
getter(AttrProto, 'childNodes', function () {
  if (!this._kestraneChildNodes) defineProperty(this, '_kestraneChildNodes', {value: new impl.NodeList()});
  return this._kestraneChildNodes;
});
method(AttrProto, 'hasChildNodes', function hasChildNodes() { return false; });
method(AttrProto, 'getRootNode', function getRootNode() { return this; });
method(AttrProto, 'normalize', function normalize() {});
method(AttrProto, 'isSameNode', function isSameNode(other) { return this === other; });
method(AttrProto, 'isEqualNode', function isEqualNode(other) {
  return isAttr(other) && other.namespaceURI === this.namespaceURI && other.localName === this.localName &&
    other.value === this.value;
});
var cloneAttr = AttrProto.cloneNode;
method(AttrProto, 'cloneNode', function cloneNode() {
  var copy = cloneAttr.call(this);
  defineProperty(copy, '_ownerDocument', {value: this.ownerDocument, writable: true, configurable: true});
  return copy;
});
method(AttrProto, 'compareDocumentPosition', compareDocumentPosition);
method(AttrProto, 'contains', function contains(other) { return other === this; });
['lookupPrefix', 'lookupNamespaceURI', 'isDefaultNamespace'].forEach(function (name) {
  method(AttrProto, name, function (value) {
    var element = this._ownerElement;
    if (element) return element[name](value);
    return name === 'isDefaultNamespace' ? value === null || value === undefined || value === '' : null;
  });
});
['insertBefore', 'appendChild', 'replaceChild'].forEach(function (name) { method(AttrProto, name, hierarchyError); });
method(AttrProto, 'removeChild', function removeChild() { throw new DOMException(DOMException.NOT_FOUND_ERR); });
getter(AttrProto, 'baseURI', function () {
  var document = this.ownerDocument;
  return document ? baseURL(document) : 'about:blank';
});

// Texts' data are strings: null is "null", as Web IDL converts it.
['createComment', 'createTextNode'].forEach(function (name) {
  var make = DocumentProto[name];
  method(DocumentProto, name, function (data) {
    if (arguments.length < 1) throw new TypeError('1 argument required, but only 0 present.');
    return make.call(this, String(data));
  });
});

// --- the named node map sets attributes by node ---
var MapProto = impl.NamedNodeMap.prototype;
function checkAttr(attr, name) {
  if (!isAttr(attr)) {
    throw new TypeError("Failed to execute '" + name + "' on 'NamedNodeMap': parameter 1 is not of type 'Attr'.");
  }
}
method(MapProto, 'setNamedItem', function setNamedItem(attr) {
  checkAttr(attr, 'setNamedItem');
  return this.element.setAttributeNode(attr);
});
method(MapProto, 'setNamedItemNS', function setNamedItemNS(attr) {
  checkAttr(attr, 'setNamedItemNS');
  return this.element.setAttributeNodeNS(attr);
});

module.exports = {XMLDocumentProto: XMLDocumentProto, PlainDocumentProto: PlainDocumentProto,
                  plainDocument: plainDocument, baseURL: baseURL};
