// Layout queries without a layout engine: an element that is rendered (not
// `display: none` by its style, its stylesheet rules or an ancestor, nor
// hidden) has a box from a simple block flow across the screen's width; one
// that is not has none. Enough for pages that ask whether something shows
// and how its parts stack, not for pixels.
'use strict';

var impl = require('domino/lib/impl');
var Hooks = require('./Hooks');
var Style = require('./Style');

var defineProperty = Object.defineProperty;
var ElementProto = impl.Element.prototype;
var HTMLElementProto = impl.HTMLElement.prototype;

var lineHeight = 20;
var characterWidth = 8;

function DOMRect(x, y, width, height) {
  this.x = x || 0; this.y = y || 0; this.width = width || 0; this.height = height || 0;
}
DOMRect.prototype = Object.create(Object.prototype, {
  top: {get: function () { return Math.min(this.y, this.y + this.height); }},
  left: {get: function () { return Math.min(this.x, this.x + this.width); }},
  bottom: {get: function () { return Math.max(this.y, this.y + this.height); }},
  right: {get: function () { return Math.max(this.x, this.x + this.width); }},
  toJSON: {value: function () {
    return {x: this.x, y: this.y, width: this.width, height: this.height, top: this.top, right: this.right,
            bottom: this.bottom, left: this.left};
  }}
});
impl.DOMRect = DOMRect;
impl.DOMRectReadOnly = DOMRect;
function RectList(rects) {
  defineProperty(this, '_rects', {value: rects});
}
RectList.prototype = Object.create(Object.prototype, {
  length: {get: function () { return this._rects.length; }},
  item: {value: function (index) { return this._rects[index >>> 0] || null; }}
});

function viewportWidth(element) {
  var document = Hooks.documentOf(element);
  var hooks = Hooks.of(document);
  return hooks && hooks.viewportWidth ? hooks.viewportWidth() : 375;
}

// Rendered: connected, and neither it nor an ancestor is display:none.
function remembered(kind, work) {
  return function (element) {
    var known = Hooks.memo(element, kind);
    if (!known) return work(element);
    var value = known.get(element);
    if (value === undefined) known.set(element, value = work(element));
    return value;
  };
}
var isRendered = remembered('rendered', function (element) {
  if (!element || element.nodeType !== 1 || !element.isConnected) return false;
  for (var node = element; node && node.nodeType === 1; node = node.parentNode) {
    if (Style.display(node) === 'none') return false;
  }
  return true;
});
Hooks.isHidden = function (element) { Hooks.checkViewport(element); return !isRendered(element); };

// Heights and positions in a block flow: a block takes a line per line of
// its own text, children stack, inline elements sit on their parent's line.
function textHeight(element) {
  var text = '';
  for (var child = element.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 3) text += child.data;
  }
  text = text.replace(/\s+/g, ' ').trim();
  if (!text) return 0;
  var perLine = Math.max(1, Math.floor(viewportWidth(element) / characterWidth));
  return Math.ceil(text.length / perLine) * lineHeight;
}
function isInline(element) {
  var display = Style.display(element);
  return display === 'inline' || display === 'inline-block' || display === 'inline-flex' || display === 'contents';
}
function replacedSize(element) {
  var tag = element.localName;
  if (tag === 'img' || tag === 'canvas' || tag === 'video' || tag === 'iframe' || tag === 'svg') {
    var width = parseFloat(element.getAttribute('width')) || (tag === 'img' ? 0 : 300);
    var height = parseFloat(element.getAttribute('height')) || (tag === 'img' ? 0 : 150);
    return [width, height];
  }
  if (tag === 'input' || tag === 'select' || tag === 'button' || tag === 'textarea') {
    return [tag === 'button' ? 60 : 150, tag === 'textarea' ? 40 : lineHeight];
  }
  return null;
}
function styleLength(element, name) {
  var value = Style.value(element, name);
  var match = /^(-?\d+(?:\.\d+)?)px$/.exec(value || '');
  return match ? parseFloat(match[1]) : null;
}
var heightOf = remembered('height', function (element) {
  if (!isRendered(element)) return 0;
  var fixed = styleLength(element, 'height');
  if (fixed !== null) return fixed;
  var replaced = replacedSize(element);
  if (replaced) return replaced[1];
  var height = textHeight(element);
  var inlineLine = false;
  for (var child = element.firstChild; child; child = child.nextSibling) {
    if (child.nodeType !== 1 || !isRendered(child)) continue;
    if (isInline(child) && !replacedSize(child)) { inlineLine = true; continue; }
    height += heightOf(child);
  }
  if (!height && inlineLine) height = lineHeight;
  return height;
});
var widthOf = remembered('width', function (element) {
  var fixed = styleLength(element, 'width');
  if (fixed !== null) return fixed;
  var replaced = replacedSize(element);
  if (replaced) return replaced[0];
  if (isInline(element)) {
    var text = element.textContent.replace(/\s+/g, ' ').trim();
    return Math.min(text.length * characterWidth, viewportWidth(element));
  }
  var parent = element.parentNode;
  return parent && parent.nodeType === 1 ? widthOf(parent) : viewportWidth(element);
});
var topOf = remembered('top', function (element) {
  var parent = element.parentNode;
  if (!parent || parent.nodeType !== 1) return 0;
  var top = topOf(parent) + textHeight(parent);
  for (var sibling = parent.firstChild; sibling && sibling !== element; sibling = sibling.nextSibling) {
    if (sibling.nodeType === 1 && isRendered(sibling) && !isInline(sibling)) top += heightOf(sibling);
  }
  return top;
});
function rectOf(element) {
  Hooks.checkViewport(element);
  if (!isRendered(element)) return new DOMRect(0, 0, 0, 0);
  var width = widthOf(element);
  var height = heightOf(element);
  if (isInline(element) && !height && element.textContent.trim()) height = lineHeight;
  if (element.localName === 'html' || element.localName === 'body') height = Math.max(height, 0);
  return new DOMRect(0, topOf(element), width, height);
}

function getter(proto, name, get, set) { defineProperty(proto, name, {configurable: true, get: get, set: set}); }
function method(proto, name, fn) { defineProperty(proto, name, {configurable: true, writable: true, value: fn}); }

method(ElementProto, 'getBoundingClientRect', function getBoundingClientRect() { return rectOf(this); });
method(ElementProto, 'getClientRects', function getClientRects() {
  return new RectList(isRendered(this) ? [rectOf(this)] : []);
});
getter(ElementProto, 'clientWidth', function () { Hooks.checkViewport(this); return isRendered(this) && !isInline(this) ? widthOf(this) : 0; });
getter(ElementProto, 'clientHeight', function () {
  if (this.localName === 'html') return Hooks.of(this) && Hooks.of(this).viewportHeight ? Hooks.of(this).viewportHeight() : 667;
  return isRendered(this) && !isInline(this) ? heightOf(this) : 0;
});
getter(ElementProto, 'clientTop', function () { return 0; });
getter(ElementProto, 'clientLeft', function () { return 0; });
getter(ElementProto, 'scrollWidth', function () { Hooks.checkViewport(this); return isRendered(this) ? widthOf(this) : 0; });
getter(ElementProto, 'scrollHeight', function () { Hooks.checkViewport(this); return isRendered(this) ? heightOf(this) : 0; });
['scrollTop', 'scrollLeft'].forEach(function (name) {
  getter(ElementProto, name, function () { return this['_' + name] || 0; }, function (value) {
    defineProperty(this, '_' + name, {value: Math.max(0, Number(value) || 0), writable: true, configurable: true});
  });
});
['scroll', 'scrollTo', 'scrollBy', 'scrollIntoView'].forEach(function (name) {
  method(ElementProto, name, function () {});
});
['setPointerCapture', 'releasePointerCapture'].forEach(function (name) { method(ElementProto, name, function () {}); });
method(ElementProto, 'hasPointerCapture', function () { return false; });
getter(HTMLElementProto, 'offsetWidth', function () { return rectOf(this).width; });
getter(HTMLElementProto, 'offsetHeight', function () { return rectOf(this).height; });
getter(HTMLElementProto, 'offsetTop', function () { return rectOf(this).y; });
getter(HTMLElementProto, 'offsetLeft', function () { return 0; });
getter(HTMLElementProto, 'offsetParent', function () {
  if (!isRendered(this) || this.localName === 'body' || this.localName === 'html') return null;
  var document = this.ownerDocument;
  for (var parent = this.parentNode; parent && parent.nodeType === 1; parent = parent.parentNode) {
    var position = Style.value(parent, 'position');
    if (position && position !== 'static') return parent;
    if (parent.localName === 'td' || parent.localName === 'th' || parent.localName === 'table') return parent;
  }
  return document.body;
});

module.exports = {
  DOMRect: DOMRect,
  RectList: RectList,
  isRendered: isRendered,
  emptyRect: function () { return new DOMRect(0, 0, 0, 0); }
};
