// Every change of a tree, in a document or not, goes through here: the
// clock the live collections compare with, the mutation observers' records
// (one per operation, as browsers make them) and the live ranges' steps.
// The library's own operations do the change; these wrappers run around the
// outermost one, so an operation that uses others (a move removes, then
// inserts) reports as one.
'use strict';

var impl = require('domino/lib/impl');
var Observers = require('./Observers');
var Range = require('./Range');

var NodeProto = impl.Node.prototype;
var ElementProto = impl.Element.prototype;
var AttrProto = impl.Element._Attr.prototype;
var DOMException = impl.DOMException;
var defineProperty = Object.defineProperty;
var getDescriptor = Object.getOwnPropertyDescriptor;

function method(proto, name, fn) {
  defineProperty(proto, name, {configurable: true, writable: true, value: fn});
}
function setterOf(proto, name) {
  for (var p = proto; p; p = Object.getPrototypeOf(p)) {
    var descriptor = getDescriptor(p, name);
    if (descriptor) return descriptor;
  }
  return null;
}

// Live collections compare their root's modification time with this clock;
// every change of any tree, attributes too, moves it (the library moved it
// only for trees in a document, and never for attributes).
var clock = 1;
defineProperty(NodeProto, 'lastModTime', {configurable: true, get: function () { return clock; }});
method(NodeProto, 'modify', function modify() { clock++; });

// Inside an operation, the operations it is made of report nothing.
var depth = 0;
function inner(run, self, args) {
  depth++;
  try {
    return run.apply(self, args);
  } finally {
    depth--;
    clock++;
  }
}
function watching() { return Observers.any() || Range.any(); }
function childrenOf(node) {
  var list = [];
  for (var child = node.firstChild; child !== null; child = child.nextSibling) list.push(child);
  return list;
}
function indexOf(node) {
  var i = 0;
  for (var sibling = node.previousSibling; sibling !== null; sibling = sibling.previousSibling) i++;
  return i;
}
function countChildren(node) {
  var n = 0;
  for (var child = node.firstChild; child !== null; child = child.nextSibling) n++;
  return n;
}

// A node about to leave its parent: ranges move out of it, observers of its
// ancestors keep hearing of it until they are next notified.
function leaving(node, parent, index) {
  Range.removing(node, parent, index);
  Observers.removing(node, parent);
}
function removing(node) {
  var parent = node.parentNode;
  leaving(node, parent, function () { return indexOf(node); });
  Observers.childList(parent, [], [node], node.previousSibling, node.nextSibling);
}

// --- insertion, replacement, moves ---
var insertOrReplace = NodeProto._insertOrReplace;
method(NodeProto, '_insertOrReplace', function (parent, before, isReplace) {
  if (depth || !watching() || (isReplace && before === this)) return inner(insertOrReplace, this, arguments);
  var node = this;
  var fragment = node.nodeType === 11;
  var nodes = fragment ? childrenOf(node) : [node];
  // A move: the node leaves its old parent first, as a removal of its own.
  var moving = !fragment && node.parentNode !== null;
  // Indexes are worked out only when a range needs them, all before the
  // library changes anything.
  function shift() {
    return moving && node.parentNode === parent && before !== null && indexOf(node) < indexOf(before) ? 1 : 0;
  }
  if (moving) removing(node);
  if (fragment && nodes.length) {
    for (var i = 0; i < nodes.length; i++) leaving(nodes[i], node, 0);
    Observers.childList(node, [], nodes, null, null);
  }
  function skip(sibling) { return moving && sibling === node ? node.previousSibling : sibling; }
  var removed = [], previous, next, index;
  if (isReplace) {
    previous = skip(before.previousSibling);
    next = before.nextSibling === node && moving ? node.nextSibling : before.nextSibling;
    index = function () { return indexOf(before) - shift(); };
    leaving(before, parent, index);
    removed.push(before);
  } else {
    next = before;
    previous = skip(before === null ? parent.lastChild : before.previousSibling);
    index = function () {
      return before === null ? countChildren(parent) - (moving && node.parentNode === parent ? 1 : 0)
                             : indexOf(before) - shift();
    };
  }
  Range.inserting(parent, index, nodes.length);
  if (nodes.length || removed.length) Observers.childList(parent, nodes, removed, previous, next);
  return inner(insertOrReplace, this, arguments);
});

// --- removal ---
function wrapRemove(Class) {
  var libraryRemove = Class.prototype.remove;
  if (typeof libraryRemove !== 'function' || libraryRemove._kestraneRemove) return;
  var wrapped = function remove() {
    if (depth || this.parentNode === null || !watching()) return inner(libraryRemove, this, arguments);
    removing(this);
    return inner(libraryRemove, this, arguments);
  };
  defineProperty(wrapped, '_kestraneRemove', {value: true});
  method(Class.prototype, 'remove', wrapped);
}
[impl.Element, impl.CharacterData, impl.Text, impl.Comment, impl.ProcessingInstruction, impl.DocumentType]
  .forEach(wrapRemove);

// Every child replaced at once (textContent, innerHTML, replaceChildren):
// one record of all removed and all added, as the standard's "replace all".
function replaceAll(parent, run, self, args) {
  if (depth || !watching()) return inner(run, self, args);
  var removed = childrenOf(parent);
  for (var i = 0; i < removed.length; i++) leaving(removed[i], parent, 0);
  var result = inner(run, self, args);
  var added = childrenOf(parent);
  if (added.length || removed.length) Observers.childList(parent, added, removed, null, null);
  return result;
}
[impl.Element, impl.DocumentFragment, impl.Document].forEach(function (Class) {
  var run = Class.prototype.removeChildren;
  if (typeof run !== 'function') return;
  method(Class.prototype, 'removeChildren', function removeChildren_() { return replaceAll(this, run, this, arguments); });
});
function wrapReplacingSetter(proto, name, targetOf) {
  var descriptor = getDescriptor(proto, name);
  if (!descriptor || !descriptor.set) return;
  var set = descriptor.set;
  defineProperty(proto, name, {configurable: true, get: descriptor.get, set: function (value) {
    replaceAll(targetOf ? targetOf(this) : this, set, this, [value]);
  }});
}
// Markup set on any element (an SVG one too) is parsed in its context, as
// on HTML elements: the library had it only there.
var htmlInner = getDescriptor(impl.HTMLElement.prototype, 'innerHTML');
defineProperty(ElementProto, 'innerHTML', {configurable: true, get: htmlInner.get, set: htmlInner.set});
wrapReplacingSetter(ElementProto, 'innerHTML');
wrapReplacingSetter(ElementProto, 'textContent');
wrapReplacingSetter(impl.DocumentFragment.prototype, 'textContent');
wrapReplacingSetter(impl.HTMLElement.prototype, 'innerHTML', function (element) {
  return element instanceof impl.HTMLTemplateElement ? element.content : element;
});

// --- attributes ---
function attributeChanged(element, attr, oldValue) {
  if (Observers.any()) Observers.attribute(element, attr.localName, attr.namespaceURI, oldValue);
}
function firstOf(found) { return Array.isArray(found) ? found[0] : found || null; }
function wrapSetByName(name) {
  var set = ElementProto[name];
  method(ElementProto, name, function (qname, value) {
    if (depth) return inner(set, this, arguments);
    var existing = firstOf(this._attrsByQName[qname]);
    var oldValue = existing ? existing.value : null;
    var result = inner(set, this, arguments);
    var attr = existing || firstOf(this._attrsByQName[qname]);
    if (attr) attributeChanged(this, attr, oldValue);
    return result;
  });
}
wrapSetByName('_setAttribute');
wrapSetByName('_setattr');
var setAttributeNS = ElementProto._setAttributeNS;
method(ElementProto, '_setAttributeNS', function (namespace, qname, value) {
  if (depth) return inner(setAttributeNS, this, arguments);
  var colon = qname.indexOf(':');
  var ns = namespace === '' || namespace === undefined ? null : namespace;
  var local = colon < 0 ? qname : qname.substring(colon + 1);
  var existing = this.getAttributeNodeNS(ns, local);
  var oldValue = existing ? existing.value : null;
  var result = inner(setAttributeNS, this, arguments);
  var attr = existing || this.getAttributeNodeNS(ns, local);
  if (attr) attributeChanged(this, attr, oldValue);
  return result;
});
var libraryRemoveNode = ElementProto.removeAttributeNode;
var librarySetNodeNS = ElementProto.setAttributeNodeNS;
// setAttributeNode and setAttributeNodeNS: the standard's "set an attribute"
// by the attribute's namespace and local name (the library refused an
// attribute the element already has, and reported nothing).
function setAttributeNode(attr) {
  if (!(attr instanceof impl.Element._Attr)) {
    throw new TypeError("Failed to execute 'setAttributeNode' on 'Element': parameter 1 is not of type 'Attr'.");
  }
  if (attr.ownerElement !== null && attr.ownerElement !== this) {
    throw new DOMException(DOMException.INUSE_ATTRIBUTE_ERR);
  }
  var old = this.getAttributeNodeNS(attr.namespaceURI, attr.localName);
  if (old === attr) return attr;
  var oldValue = old ? old.value : null;
  var element = this;
  inner(function () {
    if (old) libraryRemoveNode.call(element, old);
    librarySetNodeNS.call(element, attr);
  }, this, []);
  if (!depth) attributeChanged(this, attr, oldValue);
  return old;
}
method(ElementProto, 'setAttributeNode', setAttributeNode);
method(ElementProto, 'setAttributeNodeNS', function setAttributeNodeNS(attr) { return setAttributeNode.call(this, attr); });
function wrapRemoveAttribute(name, find) {
  var remove = ElementProto[name];
  method(ElementProto, name, function () {
    if (depth) return inner(remove, this, arguments);
    var attr = find(this, arguments);
    var result = inner(remove, this, arguments);
    if (attr && attr.ownerElement === null) attributeChanged(this, attr, attr.value);
    return result;
  });
}
wrapRemoveAttribute('removeAttribute', function (element, args) {
  var qname = String(args[0]);
  if (/[A-Z]/.test(qname) && element.isHTML) qname = qname.toLowerCase();
  return firstOf(element._attrsByQName[qname]);
});
wrapRemoveAttribute('removeAttributeNS', function (element, args) {
  var ns = args[0] === undefined || args[0] === null || args[0] === '' ? null : String(args[0]);
  return element.getAttributeNodeNS(ns, String(args[1]));
});
wrapRemoveAttribute('removeAttributeNode', function (element, args) {
  return args[0] instanceof impl.Element._Attr && args[0].ownerElement === element ? args[0] : null;
});
// A value set on the attribute itself: a record even when the value stays.
var attrValue = getDescriptor(AttrProto, 'value');
defineProperty(AttrProto, 'value', {configurable: true, get: attrValue.get, set: function (value) {
  if (depth || !this.ownerElement) return inner(attrValue.set, this, [value]);
  var oldValue = this.data;
  inner(attrValue.set, this, [value]);
  attributeChanged(this.ownerElement, this, oldValue);
}});

// --- character data: every change is the standard's "replace data" ---
function replaceData(node, offset, count, data) {
  var length = node._data.length;
  if (offset > length) throw new DOMException(DOMException.INDEX_SIZE_ERR);
  if (offset + count > length) count = length - offset;
  if (!depth) {
    if (Observers.any()) Observers.characterData(node, node._data);
    Range.replacingData(node, offset, count, data.length);
  }
  setData(node, node._data.substring(0, offset) + data + node._data.substring(offset + count));
}
var dataSetters = new Map();
function setData(node, value) {
  var set = dataSetters.get(Object.getPrototypeOf(node)) || dataSetters.get(impl.Text.prototype);
  inner(set, node, [value]);
}
[impl.Text, impl.Comment, impl.ProcessingInstruction].forEach(function (Class) {
  var proto = Class.prototype;
  var data = setterOf(proto, 'data');
  dataSetters.set(proto, data.set);
  // nodeValue and textContent take null (and undefined) as ""; data takes
  // null as "" and undefined as "undefined".
  ['nodeValue', 'textContent', 'data'].forEach(function (name) {
    var descriptor = setterOf(proto, name);
    if (!descriptor || !descriptor.set) return;
    defineProperty(proto, name, {configurable: true, get: descriptor.get, set: function (value) {
      var text = value === null || (value === undefined && name !== 'data') ? '' : String(value);
      replaceData(this, 0, this._data.length, text);
    }});
  });
});
var CharacterDataProto = impl.CharacterData.prototype;
method(CharacterDataProto, 'replaceData', function replaceData_(offset, count, data) {
  if (arguments.length < 3) throw new TypeError('3 arguments required, but only ' + arguments.length + ' present.');
  replaceData(this, offset >>> 0, count >>> 0, String(data));
});
method(CharacterDataProto, 'appendData', function appendData(data) {
  if (arguments.length < 1) throw new TypeError('1 argument required, but only 0 present.');
  replaceData(this, this._data.length, 0, String(data));
});
method(CharacterDataProto, 'insertData', function insertData(offset, data) {
  if (arguments.length < 2) throw new TypeError('2 arguments required, but only ' + arguments.length + ' present.');
  replaceData(this, offset >>> 0, 0, String(data));
});
method(CharacterDataProto, 'deleteData', function deleteData(offset, count) {
  if (arguments.length < 2) throw new TypeError('2 arguments required, but only ' + arguments.length + ' present.');
  replaceData(this, offset >>> 0, count >>> 0, '');
});

// splitText: the new node goes after the old one, and ranges in the part
// split off follow it there.
method(impl.Text.prototype, 'splitText', function splitText(offset) {
  offset = offset >>> 0;
  var length = this._data.length;
  if (offset > length) throw new DOMException(DOMException.INDEX_SIZE_ERR);
  var newNode = this.ownerDocument.createTextNode(this._data.substring(offset));
  var parent = this.parentNode;
  if (parent === null) {
    replaceData(this, offset, length - offset, '');
    return newNode;
  }
  // The text's record comes first, as browsers make them; ranges in the part
  // split off move into the new node before it is cut away.
  if (!depth && Observers.any()) Observers.characterData(this, this._data);
  Range.splitting(this, newNode, offset);
  parent.insertBefore(newNode, this.nextSibling);
  Range.splitInserted(parent, indexOf(this));
  setData(this, this._data.substring(0, offset));
  return newNode;
});

// normalize: empty texts go, each run of adjacent texts becomes its first,
// and ranges in the merged texts move into it.
function exclusiveText(node) { return node !== null && node.nodeType === 3; }
method(NodeProto, 'normalize', function normalize() {
  (function walk(container) {
    var child = container.firstChild;
    while (child !== null) {
      if (!exclusiveText(child)) {
        if (child.firstChild !== null) walk(child);
        child = child.nextSibling;
        continue;
      }
      var length = child._data.length;
      if (length === 0) {
        var after = child.nextSibling;
        container.removeChild(child);
        child = after;
        continue;
      }
      var data = '';
      for (var next = child.nextSibling; exclusiveText(next); next = next.nextSibling) data += next._data;
      if (data) replaceData(child, length, 0, data);
      var current = child.nextSibling;
      while (exclusiveText(current)) {
        Range.merging(current, child, length, container, indexOf(current));
        length += current._data.length;
        current = current.nextSibling;
      }
      while (exclusiveText(child.nextSibling)) container.removeChild(child.nextSibling);
      child = child.nextSibling;
    }
  })(this);
});

// Page code that runs inside an operation (an inserted script, a listener)
// makes operations of its own, reported as such. A page's script that is
// ended unwinds without running `finally`: ended while it runs here, it
// leaves no operation open. Operations themselves are bounded and run no
// page code, except a page ended for its memory: its document's release
// closes what it left open.
function outside(run) {
  var saved = depth;
  depth = 0;
  try {
    return run();
  } finally {
    depth = saved;
  }
}

module.exports = {replaceAll: replaceAll, outside: outside, indexOf: indexOf,
                  settle: function () { depth = 0; }};
