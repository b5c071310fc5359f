// The DOM engine: the DOM library with what this web view adds, run once per
// virtual machine in a context of its own. Pages never see its objects: each
// document's realm builds its own interfaces (page/Bindings.js) and reaches
// the document through the port made here. Answers the operations the web
// view uses on every document.
'use strict';

var domino = require('domino');
var impl = require('domino/lib/impl');
var HTMLParser = require('domino/lib/HTMLParser');
var Hooks = require('./Hooks');
var Events = require('./Events');
var Tree = require('./Tree');
var Forms = require('./Forms');
var Range = require('./Range');
var Images = require('./Images');
var Style = require('./Style');
var Layout = require('./Layout');
var Schema = require('./Schema');
var Observers = require('./Observers');
var Mutations = require('./Mutations');
var Nodes = require('./Nodes');

var defineProperty = Object.defineProperty;
var Event = impl.Event;
var ETProto = Events.EventTarget.prototype;

// The window of a document, as the library sees it: an event target behind
// the document. The page sees its global object in its place.
function WindowTarget(document) {
  defineProperty(this, '_kestraneDocument', {value: document, writable: true});
}
WindowTarget.prototype = Object.create(ETProto, {
  _kestraneIsWindow: {value: true},
  document: {get: function () { return this._kestraneDocument; }}
});

// Objects the page makes with `new EventTarget()` belong to its document.
function PlainTarget(document) {
  defineProperty(this, '_kestraneDocument', {value: document});
}
PlainTarget.prototype = ETProto;

var schema; // built last: see the end of this file

// Every name a style declaration answers as a property (both spellings).
var styleNames = Object.create(null);
Object.getOwnPropertyNames(impl.CSSStyleDeclaration.prototype).forEach(function (name) {
  var descriptor = Object.getOwnPropertyDescriptor(impl.CSSStyleDeclaration.prototype, name);
  if (name[0] !== '_' && (descriptor.get || descriptor.set) && name !== 'cssText' && name !== 'length') {
    styleNames[name] = true;
  }
});

function constructNode(name, document, args) {
  switch (name) {
    case 'Text': return document.createTextNode(args.length ? String(args[0]) : '');
    case 'Comment': return document.createComment(args.length ? String(args[0]) : '');
    case 'DocumentFragment': return document.createDocumentFragment();
    case 'Document': return Nodes.plainDocument(document);
    case 'Range': return Forms.createRange(document);
    case 'AbortController': return new Tree.AbortController(document);
  }
  throw new TypeError('Illegal constructor');
}

// What a page's realm may call: its document, its window, the interfaces,
// and the few ways to make objects.
function portOf(document) {
  return {
    interfaces: schema.interfaces,
    styleNames: styleNames,
    document: document,
    window: document._kestraneWindow,
    newArray: function () { return []; },
    newObject: function () { return {}; },
    construct: function (index, args) {
      var entry = schema.interfaces[index];
      if (entry.construct === 'event') return Events.makeEvent(impl[entry.name], args[0], args[1]);
      if (entry.construct === 'plain') return new PlainTarget(document);
      return constructNode(entry.name, document, args);
    },
    isEvent: function (value) { return value instanceof Event; },
    protoIndex: schema.protoIndex,
    nameIndex: schema.nameIndex,
    isError: function (value) { return value instanceof Error; },
    isDOMException: function (value) { return value instanceof impl.DOMException; },
    syntaxError: function (name) {
      return new impl.DOMException(impl.DOMException.SYNTAX_ERR, "'" + String(name) + "' is not a valid name.");
    },
    fire: function (target, type, init, className) {
      return Events.fire(target, type, init, className ? impl[className] : null);
    },
    parse: function (html, type) { return Forms.parseDocument(document, String(html), String(type)); },
    computedStyle: function (element) { return Style.computedStyle(element); },
    mediaMatches: function (query) { return Style.mediaMatches(String(query), document._kestrane); },
    formFields: function (form, submitter) { return Forms.fieldsOf(form, submitter || null, true); },
    observe: Observers.observe,
    unobserve: Observers.unobserve,
    dropTransients: Observers.dropTransients
  };
}

// --- the operations the web view uses ---
function scriptRecord(script) {
  var type = script.getAttribute('type');
  var language = script.getAttribute('language');
  return {
    element: script,
    src: script.hasAttribute('src') ? script.getAttribute('src').trim() : null,
    text: script.textContent,
    type: type !== null ? type : (language ? 'text/' + language : ''),
    noModule: script.hasAttribute('nomodule'),
    async: script.hasAttribute('async'),
    defer: script.hasAttribute('defer')
  };
}

var lineBlocks = {};
('address article aside blockquote br caption dd details dialog div dl dt fieldset figcaption figure footer form ' +
 'h1 h2 h3 h4 h5 h6 header hr li main nav ol p pre section summary table tbody thead tfoot tr ul').split(' ')
  .forEach(function (tag) { lineBlocks[tag] = true; });
var unread = {script: true, style: true, template: true, noscript: true, head: true, title: true};
function hiddenByStyle(element) {
  if (element.hasAttribute('hidden')) return true;
  var style = element.getAttribute('style');
  return style !== null && /(^|;)\s*display\s*:\s*none\s*(!important\s*)?(;|$)/i.test(style);
}
// The text a user would read: the body's text without scripts, styles and
// hidden elements, one line per block, blanks collapsed.
function visibleLines(document) {
  var lines = [];
  var current = '';
  function flush() {
    var line = current.replace(/[ \t\n\r\f]+/g, ' ').trim();
    if (line) lines.push(line);
    current = '';
  }
  function walk(node) {
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3) { current += child.data; continue; }
      if (child.nodeType !== 1) continue;
      var tag = child.localName;
      if (unread[tag] || hiddenByStyle(child) || (Hooks.isHidden && Hooks.isHidden(child))) continue;
      var block = lineBlocks[tag];
      if (block) flush();
      walk(child);
      if (block) flush();
    }
  }
  var root = document.body || document.documentElement;
  if (root) walk(root);
  flush();
  return lines;
}

function setReadyState(document, state) {
  document.readyState = state;
  Events.fire(document, 'readystatechange');
}

// Scripts a page makes and inserts run as in a browser; those the parser
// made (the document's, and innerHTML's) do not run on insertion.
function insertedScripts(node) {
  var found = [];
  if (node.nodeType !== 1 && node.nodeType !== 11) return found;
  if (node.localName === 'script') found.push(node);
  else if (node.querySelectorAll) found = Array.prototype.slice.call(node.querySelectorAll('script'));
  return found.filter(function (script) { return script._kestraneRunnable; });
}
// Style sheets a page links: fetched by the web view, their text kept on
// the link element for the cascade.
function isStyleSheetLink(element) {
  return element.localName === 'link' && element.isHTML &&
    /(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel') || '') && !!element.getAttribute('href');
}
function insertedStyleSheets(node) {
  if (node.nodeType !== 1 && node.nodeType !== 11) return [];
  if (node.localName === 'link') return isStyleSheetLink(node) ? [node] : [];
  return Array.prototype.filter.call(node.querySelectorAll ? node.querySelectorAll('link') : [], isStyleSheetLink);
}
function mutated(document, record) {
  Hooks.touch(document);
  if (record.type !== 6 /* a node inserted */ || !record.node) return;
  var hooks = document._kestrane;
  insertedScripts(record.node).forEach(function (script) {
    script._kestraneRunnable = false;
    // The script's own changes are operations of their own.
    if (hooks) Mutations.outside(function () { hooks.scriptInserted(script); });
  });
  if (!document._kestraneParsed || !hooks) return;
  insertedStyleSheets(record.node).forEach(function (link) {
    if (link._kestraneSheetRequested) return;
    defineProperty(link, '_kestraneSheetRequested', {value: true});
    hooks.styleSheetInserted(link);
  });
}
var createElement = impl.Document.prototype.createElement;
var createElementNS = impl.Document.prototype.createElementNS;
function markScript(element) {
  if (element && element.localName === 'script') defineProperty(element, '_kestraneRunnable', {value: true, writable: true});
  return element;
}
defineProperty(impl.Document.prototype, 'createElement', {configurable: true, writable: true,
  value: function createElement_() { return markScript(createElement.apply(this, arguments)); }});
defineProperty(impl.Document.prototype, 'createElementNS', {configurable: true, writable: true,
  value: function createElementNS_() { return markScript(createElementNS.apply(this, arguments)); }});

// Scripts run modules here, so `noModule` tells the fallbacks apart.
defineProperty(impl.HTMLScriptElement.prototype, 'noModule', {configurable: true,
  get: function () { return this.hasAttribute('nomodule'); },
  set: function (value) { if (value) this.setAttribute('nomodule', ''); else this.removeAttribute('nomodule'); }});

function createDocument(html, url, plainText, referrer) {
  var document = plainText === null ? domino.createDocument(html, true) : domino.createDocument('<pre></pre>', true);
  if (plainText !== null) document.querySelector('pre').textContent = plainText;
  document._address = url;
  if (referrer) defineProperty(document, '_kestraneReferrer', {value: String(referrer)});
  var window = new WindowTarget(document);
  document.defaultView = window;
  return document;
}

function connect(document, hooks) {
  defineProperty(document, '_kestrane', {value: hooks, writable: true});
  defineProperty(document, '_kestraneEpoch', {value: 0, writable: true});
  document._setMutationHandler(function (record) { mutated(document, record); });
  Images.connected(document);
}

function clickLink(document, href) {
  var links = document.querySelectorAll('a[href]');
  for (var i = 0; i < links.length; i++) {
    if (links[i].getAttribute('href') === href || links[i].href === href) {
      Forms.userClick(links[i]);
      return true;
    }
  }
  return false;
}

// Made only once every prototype has its final members: the engine's own
// first document is the first use of them, and the JavaScript engine keeps
// fast lookups only for prototypes that do not change after their first use.
// The library's classes that have no name of their own there.
var sample = domino.createDocument('<p a="1">x</p>', true);
var paragraph = sample.querySelector('p');
var extraProtos = {
  EventTarget: [ETProto],
  Document: [Nodes.PlainDocumentProto],
  HTMLDocument: [impl.Document.prototype],
  XMLDocument: [Nodes.XMLDocumentProto],
  Attr: [impl.Element._Attr.prototype],
  NodeList: [impl.NodeList.prototype, Forms.LiveList.prototype],
  RadioNodeList: [Forms.RadioNodeList.prototype],
  ShadowRoot: [Tree.ShadowRoot.prototype],
  AbortController: [Tree.AbortController.prototype],
  AbortSignal: [Tree.AbortSignal.prototype],
  HTMLCollection: [Object.getPrototypeOf(sample.getElementsByTagName('p')), Object.getPrototypeOf(sample.body.children),
                   Forms.ControlsCollection.Selected.prototype],
  HTMLFormControlsCollection: [Forms.ControlsCollection.prototype],
  HTMLOptionsCollection: [Forms.OptionsCollection.prototype],
  NamedNodeMap: [Object.getPrototypeOf(paragraph.attributes), impl.NamedNodeMap.prototype],
  TreeWalker: [Object.getPrototypeOf(sample.createTreeWalker(sample))],
  NodeIterator: [Object.getPrototypeOf(sample.createNodeIterator(sample))],
  ValidityState: [Forms.ValidityState.prototype],
  CSSStyleDeclaration: [impl.CSSStyleDeclaration.prototype, Style.ComputedStyle.prototype],
  DOMRectReadOnly: [],
  DOMRect: [Layout.DOMRect.prototype],
  DOMRectList: [Layout.RectList.prototype],
  Range: [Range.prototype],
  Window: [WindowTarget.prototype]
};
sample = paragraph = null;
schema = Schema.build(extraProtos);

module.exports = {
  createDocument: createDocument,
  setParserBounds: function (size, elements, depth, attributes) {
    var bounds = HTMLParser.bounds;
    bounds.size = size; bounds.elements = elements; bounds.depth = depth; bounds.attributes = attributes;
  },
  // The description of a parse that went past a bound, or "".
  parserBound: function (error) { return error && typeof error.parserBound === 'string' ? error.parserBound : ''; },
  port: portOf,
  connect: connect,
  scripts: function (document) { return Array.prototype.map.call(document.querySelectorAll('script'), scriptRecord); },
  scriptRecord: scriptRecord,
  visibleLines: visibleLines,
  links: function (document) {
    return Array.prototype.map.call(document.querySelectorAll('a[href]'), function (link) { return link.getAttribute('href'); });
  },
  fire: function (target, type) { return Events.fire(target, type); },
  setCurrentScript: function (document, element) { document._currentScript = element || null; },
  finishParsing: function (document) {
    setReadyState(document, 'interactive');
    Events.fire(document, 'DOMContentLoaded', {bubbles: true});
  },
  finishLoading: function (document) {
    setReadyState(document, 'complete');
    if (document._kestraneWindow) Events.fire(document._kestraneWindow, 'load');
  },
  clickLink: clickLink,
  // The style sheets the parser found, in document order; each later one a
  // page inserts is asked for through the hooks.
  styleSheetLinks: function (document) {
    defineProperty(document, '_kestraneParsed', {value: true});
    return Array.prototype.filter.call(document.querySelectorAll('link'), isStyleSheetLink).map(function (link) {
      defineProperty(link, '_kestraneSheetRequested', {value: true});
      return {element: link, href: link.getAttribute('href').trim()};
    });
  },
  // <link rel="modulepreload">s the parser made, in document order.
  modulePreloads: function (document) {
    return Array.prototype.filter.call(document.querySelectorAll('link[href]'), function (link) {
      return /(^|\s)modulepreload(\s|$)/i.test(link.getAttribute('rel') || '');
    }).map(function (link) { return {element: link, href: link.getAttribute('href').trim()}; });
  },
  attribute: function (element, name) { return element.getAttribute(String(name)) || ''; },
  styleSheetArrived: function (link, text, failed) {
    if (!failed) defineProperty(link, '_kestraneSheetText', {value: String(text), writable: true, configurable: true});
    Hooks.touch(link);
    Events.fire(link, failed ? 'error' : 'load');
  },
  typeInto: function (document, id, text) { return Forms.userType(document.getElementById(id), text); },
  tap: function (document, id) { return Forms.userClick(document.getElementById(id)); },
  ignore: function () {},
  // The names a window answers before its page first asks for them: the interfaces.
  globalNames: function () { return Object.keys(schema.byName); },
  release: function (document) {
    Mutations.settle();
    document._kestrane = null;
    document._setMutationHandler(null);
  },
  // Interface members no object of the library carries (a test keeps it empty).
  schema: schema,
  HTMLParser: HTMLParser,
  Tree: Tree
};
