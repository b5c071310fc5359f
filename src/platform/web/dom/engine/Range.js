// Ranges of a document: two boundary points, and what pages do with them
// (select a node or its contents, clone, extract or delete what lies
// between, insert, and make a fragment of markup in a context).
'use strict';

var impl = require('domino/lib/impl');
var DOMException = impl.DOMException;

function length(node) {
  if (node.nodeType === 3 || node.nodeType === 8 || node.nodeType === 7) return node.data.length;
  return node.childNodes.length;
}
function indexOf(node) {
  var i = 0;
  for (var sibling = node.previousSibling; sibling; sibling = sibling.previousSibling) i++;
  return i;
}
function parentOf(node) {
  if (!node.parentNode) throw new DOMException(DOMException.INVALID_NODE_TYPE_ERR);
  return node.parentNode;
}
function check(node, offset) {
  if (node.nodeType === 10) throw new DOMException(DOMException.INVALID_NODE_TYPE_ERR);
  if (offset > length(node)) throw new DOMException(DOMException.INDEX_SIZE_ERR);
}
function compare(nodeA, offsetA, nodeB, offsetB) {
  if (nodeA === nodeB) return offsetA === offsetB ? 0 : offsetA < offsetB ? -1 : 1;
  var position = nodeA.compareDocumentPosition(nodeB);
  if (position & 4 /* B follows */) {
    if (position & 16 /* B inside A */) {
      var child = nodeB;
      while (child.parentNode !== nodeA) child = child.parentNode;
      return indexOf(child) < offsetA ? 1 : -1;
    }
    return -1;
  }
  return -compare(nodeB, offsetB, nodeA, offsetA);
}

// The live ranges: each change of a tree moves their boundaries as the
// standard says (Mutations.js calls the steps below). Held weakly: a range
// the page dropped costs nothing once collected.
var live = new Set();
var collected = typeof FinalizationRegistry === 'function'
  ? new FinalizationRegistry(function (ref) { live.delete(ref); }) : null;
function eachRange(step) {
  live.forEach(function (ref) {
    var range = ref.deref();
    if (range === undefined) live.delete(ref);
    else step(range);
  });
}
function inclusiveAncestor(ancestor, node) {
  for (; node; node = node.parentNode) if (node === ancestor) return true;
  return false;
}

function Range(document) {
  this.startContainer = this.endContainer = document;
  this.startOffset = this.endOffset = 0;
  this._document = document;
  var ref = new WeakRef(this);
  live.add(ref);
  if (collected) collected.register(this, ref);
}
Range.any = function () { return live.size > 0; };
// An index worked out only when a range needs it (`index` a number or a
// function answering one).
function indexNow(index) { return typeof index === 'function' ? index() : index; }
// A node leaving parent, where it was child number index.
Range.removing = function (node, parent, index) {
  if (!live.size) return;
  eachRange(function (range) {
    if (range.startContainer !== parent && range.endContainer !== parent &&
        !inclusiveAncestor(node, range.startContainer) && !inclusiveAncestor(node, range.endContainer)) return;
    index = indexNow(index);
    if (inclusiveAncestor(node, range.startContainer)) { range.startContainer = parent; range.startOffset = index; }
    if (inclusiveAncestor(node, range.endContainer)) { range.endContainer = parent; range.endOffset = index; }
    if (range.startContainer === parent && range.startOffset > index) range.startOffset--;
    if (range.endContainer === parent && range.endOffset > index) range.endOffset--;
  });
};
// count nodes going into parent at index.
Range.inserting = function (parent, index, count) {
  if (!live.size || !count) return;
  eachRange(function (range) {
    if (range.startContainer !== parent && range.endContainer !== parent) return;
    index = indexNow(index);
    if (range.startContainer === parent && range.startOffset > index) range.startOffset += count;
    if (range.endContainer === parent && range.endOffset > index) range.endOffset += count;
  });
};
// count code units of node's data from offset replaced by length others.
Range.replacingData = function (node, offset, count, length) {
  if (!live.size) return;
  eachRange(function (range) {
    if (range.startContainer === node) {
      if (range.startOffset > offset && range.startOffset <= offset + count) range.startOffset = offset;
      else if (range.startOffset > offset + count) range.startOffset += length - count;
    }
    if (range.endContainer === node) {
      if (range.endOffset > offset && range.endOffset <= offset + count) range.endOffset = offset;
      else if (range.endOffset > offset + count) range.endOffset += length - count;
    }
  });
};
// node split at offset: what lay past it is newNode's.
Range.splitting = function (node, newNode, offset) {
  if (!live.size) return;
  eachRange(function (range) {
    if (range.startContainer === node && range.startOffset > offset) {
      range.startContainer = newNode; range.startOffset -= offset;
    }
    if (range.endContainer === node && range.endOffset > offset) {
      range.endContainer = newNode; range.endOffset -= offset;
    }
  });
};
// ...and newNode now follows it, the split node being child index of parent.
Range.splitInserted = function (parent, index) {
  if (!live.size) return;
  eachRange(function (range) {
    if (range.startContainer !== parent && range.endContainer !== parent) return;
    index = indexNow(index);
    if (range.startContainer === parent && range.startOffset === index + 1) range.startOffset++;
    if (range.endContainer === parent && range.endOffset === index + 1) range.endOffset++;
  });
};
// normalize: text (child index of parent) merged into target at offset.
Range.merging = function (text, target, offset, parent, index) {
  if (!live.size) return;
  eachRange(function (range) {
    index = indexNow(index);
    if (range.startContainer === text) { range.startContainer = target; range.startOffset += offset; }
    if (range.endContainer === text) { range.endContainer = target; range.endOffset += offset; }
    if (range.startContainer === parent && range.startOffset === index) { range.startContainer = target; range.startOffset = offset; }
    if (range.endContainer === parent && range.endOffset === index) { range.endContainer = target; range.endOffset = offset; }
  });
};
Range.prototype = {
  get collapsed() { return this.startContainer === this.endContainer && this.startOffset === this.endOffset; },
  get commonAncestorContainer() {
    for (var node = this.startContainer; node; node = node.parentNode) {
      if (node === this.endContainer || node.contains(this.endContainer)) return node;
    }
    return this._document;
  },
  setStart: function (node, offset) {
    offset = offset >>> 0;
    check(node, offset);
    this.startContainer = node; this.startOffset = offset;
    if (node.getRootNode() !== this.endContainer.getRootNode() ||
        compare(node, offset, this.endContainer, this.endOffset) > 0) { this.endContainer = node; this.endOffset = offset; }
  },
  setEnd: function (node, offset) {
    offset = offset >>> 0;
    check(node, offset);
    this.endContainer = node; this.endOffset = offset;
    if (node.getRootNode() !== this.startContainer.getRootNode() ||
        compare(node, offset, this.startContainer, this.startOffset) < 0) { this.startContainer = node; this.startOffset = offset; }
  },
  setStartBefore: function (node) { this.setStart(parentOf(node), indexOf(node)); },
  setStartAfter: function (node) { this.setStart(parentOf(node), indexOf(node) + 1); },
  setEndBefore: function (node) { this.setEnd(parentOf(node), indexOf(node)); },
  setEndAfter: function (node) { this.setEnd(parentOf(node), indexOf(node) + 1); },
  collapse: function (toStart) {
    if (toStart) { this.endContainer = this.startContainer; this.endOffset = this.startOffset; }
    else { this.startContainer = this.endContainer; this.startOffset = this.endOffset; }
  },
  selectNode: function (node) {
    if (!node.parentNode) throw new DOMException(DOMException.INVALID_NODE_TYPE_ERR);
    var index = indexOf(node);
    this.startContainer = this.endContainer = node.parentNode;
    this.startOffset = index; this.endOffset = index + 1;
  },
  selectNodeContents: function (node) {
    if (node.nodeType === 10) throw new DOMException(DOMException.INVALID_NODE_TYPE_ERR);
    this.startContainer = this.endContainer = node;
    this.startOffset = 0; this.endOffset = length(node);
  },
  // The nodes wholly inside, and the text pieces at either end.
  _contents: function (mode) {
    var document = this._document;
    var fragment = document.createDocumentFragment();
    if (this.collapsed) return fragment;
    var sc = this.startContainer, so = this.startOffset, ec = this.endContainer, eo = this.endOffset;
    if (sc === ec && (sc.nodeType === 3 || sc.nodeType === 8 || sc.nodeType === 7)) {
      var piece = sc.cloneNode(false);
      piece.data = sc.data.substring(so, eo);
      if (mode !== 'clone') sc.deleteData(so, eo - so);
      if (mode !== 'delete') fragment.appendChild(piece);
      if (mode !== 'clone') this.collapse(true);
      return fragment;
    }
    var common = this.commonAncestorContainer;
    var start = sc.nodeType === 3 ? sc : sc.childNodes[so] || null;
    var nodes = [];
    var range = this;
    (function walk(node) {
      for (var child = node.firstChild; child; child = child.nextSibling) {
        var afterStart = compare(child, 0, sc, so) >= 0 || child === sc || child.contains(sc);
        var beforeEnd = compare(child, 0, ec, eo) < 0;
        if (!beforeEnd) break;
        if (!afterStart) { if (child.contains(sc)) walk(child); continue; }
        if (child.contains(ec) || child === sc || child === ec) {
          if (child.nodeType === 3 && (child === sc || child === ec)) nodes.push(child);
          else walk(child);
          continue;
        }
        nodes.push(child);
      }
    })(common);
    void start; void range;
    nodes.forEach(function (node) {
      var copy;
      if (node.nodeType === 3 && (node === sc || node === ec)) {
        var from = node === sc ? so : 0, to = node === ec ? eo : node.data.length;
        copy = node.cloneNode(false);
        copy.data = node.data.substring(from, to);
        if (mode !== 'clone') node.deleteData(from, to - from);
      } else if (mode === 'clone') {
        copy = node.cloneNode(true);
      } else {
        copy = node;
        node.parentNode.removeChild(node);
      }
      if (mode !== 'delete') fragment.appendChild(copy);
    });
    if (mode !== 'clone') this.collapse(true);
    return fragment;
  },
  cloneContents: function () { return this._contents('clone'); },
  extractContents: function () { return this._contents('extract'); },
  deleteContents: function () { this._contents('delete'); },
  insertNode: function (node) {
    var container = this.startContainer, offset = this.startOffset;
    if (container.nodeType === 3) {
      var tail = container.splitText(offset);
      container.parentNode.insertBefore(node, tail);
    } else {
      container.insertBefore(node, container.childNodes[offset] || null);
    }
  },
  surroundContents: function (parent) {
    var contents = this.extractContents();
    while (parent.firstChild) parent.removeChild(parent.firstChild);
    this.insertNode(parent);
    parent.appendChild(contents);
    this.selectNode(parent);
  },
  cloneRange: function () {
    var copy = new Range(this._document);
    copy.startContainer = this.startContainer; copy.startOffset = this.startOffset;
    copy.endContainer = this.endContainer; copy.endOffset = this.endOffset;
    return copy;
  },
  detach: function () {},
  // Where a point lies: -1 before the range, 0 inside, 1 after.
  comparePoint: function (node, offset) {
    offset = offset >>> 0;
    if (node.getRootNode() !== this.startContainer.getRootNode()) throw new DOMException(DOMException.WRONG_DOCUMENT_ERR);
    check(node, offset);
    if (compare(node, offset, this.startContainer, this.startOffset) < 0) return -1;
    return compare(node, offset, this.endContainer, this.endOffset) > 0 ? 1 : 0;
  },
  isPointInRange: function (node, offset) {
    offset = offset >>> 0;
    if (node.getRootNode() !== this.startContainer.getRootNode()) return false;
    return this.comparePoint(node, offset) === 0;
  },
  intersectsNode: function (node) {
    if (node.getRootNode() !== this.startContainer.getRootNode()) return false;
    var parent = node.parentNode;
    if (!parent) return true;
    var index = indexOf(node);
    return compare(parent, index, this.endContainer, this.endOffset) < 0 &&
           compare(parent, index + 1, this.startContainer, this.startOffset) > 0;
  },
  compareBoundaryPoints: function (how, source) {
    how = how & 0xFFFF;
    if (how > 3) throw new DOMException(DOMException.NOT_SUPPORTED_ERR);
    if (!(source instanceof Range)) throw new TypeError("parameter 2 is not of type 'Range'.");
    if (source.startContainer.getRootNode() !== this.startContainer.getRootNode()) {
      throw new DOMException(DOMException.WRONG_DOCUMENT_ERR);
    }
    var own = how === 0 || how === 3 ? [this.startContainer, this.startOffset] : [this.endContainer, this.endOffset];
    var other = how === 0 || how === 1 ? [source.startContainer, source.startOffset] : [source.endContainer, source.endOffset];
    if (how < 0 || how > 3) throw new DOMException(DOMException.NOT_SUPPORTED_ERR);
    return compare(own[0], own[1], other[0], other[1]);
  },
  toString: function () {
    var text = '';
    var fragment = this.cloneContents();
    for (var node = fragment.firstChild; node; node = node.nextSibling) text += node.textContent;
    return text;
  },
  // Markup made into nodes as if it were the inner markup of the start's element.
  createContextualFragment: function (markup) {
    var context = this.startContainer;
    if (context.nodeType !== 1) context = context.parentNode;
    if (!context || context.localName === 'html') context = this._document.createElement('body');
    var holder = this._document.createElement(context.localName === 'body' ? 'div' : context.localName);
    holder.innerHTML = String(markup);
    var fragment = this._document.createDocumentFragment();
    while (holder.firstChild) fragment.appendChild(holder.firstChild);
    var scripts = fragment.querySelectorAll('script');
    for (var i = 0; i < scripts.length; i++) scripts[i]._kestraneRunnable = true;
    return fragment;
  },
  getBoundingClientRect: function () { return require('./Layout').emptyRect(); },
  getClientRects: function () { return []; }
};
Object.defineProperty(Range.prototype, 'constructor', {value: Range});
Range.START_TO_START = 0; Range.START_TO_END = 1; Range.END_TO_END = 2; Range.END_TO_START = 3;
impl.Range = Range;
Object.defineProperty(impl.Document.prototype, 'createRange', {configurable: true, writable: true,
  value: function createRange() { return new Range(this); }});

module.exports = Range;
