// Images: an <img>'s src (set by the parser, an attribute or a property)
// asks the window's hooks to load it; the answer sets what the page reads
// (complete, naturalWidth, naturalHeight, currentSrc) and fires "load" or
// "error". A document without a window (parsed, or made by a page) loads
// nothing, as browsers do for documents with no browsing context.
'use strict';

var impl = require('domino/lib/impl');
var attributes = require('domino/lib/attributes');
var Events = require('./Events');

var defineProperty = Object.defineProperty;
var proto = impl.HTMLImageElement.prototype;

function stateOf(element) {
  var state = element._kestraneImage;
  if (!state) {
    state = {request: 0, complete: true, width: 0, height: 0, source: ''};
    defineProperty(element, '_kestraneImage', {value: state});
  }
  return state;
}
function ask(element, request) {
  var document = element.ownerDocument;
  var hooks = document._kestrane;
  if (hooks) {
    hooks.imageRequested(element, request);
  } else {
    if (!document._kestraneImages) defineProperty(document, '_kestraneImages', {value: []});
    document._kestraneImages.push([element, request]);
  }
}
// A new source ends what the last one was doing: its answer, when it comes, is
// for a request that is no longer the element's.
function sourceChanged(element) {
  var state = stateOf(element);
  state.request++;
  state.width = state.height = 0;
  var source = element.getAttribute('src');
  if (source === null || source.trim() === '') {
    state.complete = true;
    state.source = '';
    return;
  }
  state.complete = false;
  state.source = element.src;
  ask(element, state.request);
}
attributes.registerChangeHandler(impl.HTMLImageElement, 'src', sourceChanged);

defineProperty(proto, 'complete', {configurable: true, get: function () { return stateOf(this).complete; }});
defineProperty(proto, 'naturalWidth', {configurable: true, get: function () { return stateOf(this).width; }});
defineProperty(proto, 'naturalHeight', {configurable: true, get: function () { return stateOf(this).height; }});
defineProperty(proto, 'currentSrc', {configurable: true, get: function () { return stateOf(this).source; }});
defineProperty(proto, '_kestraneImageArrived', {value: function (request, ok, width, height) {
  var state = stateOf(this);
  if (state.request !== request) return false;
  state.complete = true;
  state.width = ok ? width >>> 0 : 0;
  state.height = ok ? height >>> 0 : 0;
  Events.fire(this, ok ? 'load' : 'error');
  return true;
}});

module.exports = {
  // The loads asked for before the document had a window.
  connected: function (document) {
    var waiting = document._kestraneImages;
    if (!waiting) return;
    var hooks = document._kestrane;
    while (waiting.length) {
      var next = waiting.shift();
      hooks.imageRequested(next[0], next[1]);
    }
  }
};
