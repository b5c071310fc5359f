// The cascade without rendering: the document's style sheets (its <style>
// elements and the linked sheets the web view fetched), the elements'
// "style" attributes and the browser's defaults give each element's
// computed values: what getComputedStyle answers, and whether it shows.
'use strict';

var impl = require('domino/lib/impl');
var Hooks = require('./Hooks');

var defineProperty = Object.defineProperty;

// The browser's own sheet, as far as display goes.
var noneTags = {};
('area base basefont datalist head link meta noembed noframes noscript param rp script style template title')
  .split(' ').forEach(function (tag) { noneTags[tag] = true; });
var blockTags = {};
('html body address blockquote center dialog div figure figcaption footer form header hr legend listing main p ' +
 'plaintext pre search xmp article aside h1 h2 h3 h4 h5 h6 hgroup nav section dir dd dl dt menu ol ul fieldset ' +
 'details summary optgroup').split(' ').forEach(function (tag) { blockTags[tag] = true; });
var defaultDisplay = {li: 'list-item', table: 'table', caption: 'table-caption', colgroup: 'table-column-group',
  col: 'table-column', thead: 'table-header-group', tbody: 'table-row-group', tfoot: 'table-footer-group',
  tr: 'table-row', td: 'table-cell', th: 'table-cell', input: 'inline-block', button: 'inline-block',
  select: 'inline-block', textarea: 'inline-block', img: 'inline', ruby: 'ruby', rt: 'ruby-text', summary: 'block',
  option: 'block', video: 'inline', audio: 'none', canvas: 'inline', iframe: 'inline', marquee: 'inline-block'};
function userAgentDisplay(element) {
  var tag = element.localName;
  if (element.namespaceURI !== 'http://www.w3.org/1999/xhtml') return tag === 'svg' ? 'inline' : 'inline';
  if (noneTags[tag]) return 'none';
  if (tag === 'input' && (element.getAttribute('type') || '').toLowerCase() === 'hidden') return 'none';
  if (tag === 'dialog' && !element.hasAttribute('open')) return 'none';
  if (tag === 'audio' && element.hasAttribute('controls')) return 'inline-block';
  if (element.hasAttribute('hidden')) return 'none';
  if (tag === 'details') return 'block';
  if (blockTags[tag]) return 'block';
  return defaultDisplay[tag] || 'inline';
}
var inherited = {};
('visibility color cursor direction font font-family font-size font-style font-variant font-weight letter-spacing ' +
 'line-height list-style list-style-image list-style-position list-style-type quotes text-align text-indent ' +
 'text-transform white-space word-spacing word-break word-wrap overflow-wrap caption-side border-collapse ' +
 'border-spacing empty-cells pointer-events user-select -webkit-user-select text-shadow tab-size hyphens')
  .split(' ').forEach(function (name) { inherited[name] = true; });
var initialValues = {visibility: 'visible', position: 'static', opacity: '1', 'float': 'none', color: 'rgb(0, 0, 0)',
  'z-index': 'auto', overflow: 'visible', 'box-sizing': 'content-box', 'pointer-events': 'auto',
  'background-color': 'rgba(0, 0, 0, 0)', 'font-style': 'normal', 'font-weight': '400', 'text-align': 'start',
  'white-space': 'normal', cursor: 'auto', direction: 'ltr', transform: 'none', 'transition-duration': '0s',
  'animation-duration': '0s', 'transition-delay': '0s', 'animation-delay': '0s', 'transition-property': 'all',
  'animation-name': 'none', width: 'auto', height: 'auto', top: 'auto', left: 'auto', right: 'auto', bottom: 'auto',
  'margin-top': '0px', 'margin-bottom': '0px', 'margin-left': '0px', 'margin-right': '0px', 'padding-top': '0px',
  'padding-bottom': '0px', 'padding-left': '0px', 'padding-right': '0px', 'border-top-width': '0px',
  'border-bottom-width': '0px', 'border-left-width': '0px', 'border-right-width': '0px', 'line-height': 'normal',
  'font-size': '16px', 'list-style-type': 'disc', 'text-transform': 'none', 'text-decoration': 'none',
  'vertical-align': 'baseline', 'max-width': 'none', 'max-height': 'none', 'min-width': '0px', 'min-height': '0px',
  'flex-direction': 'row', 'flex-wrap': 'nowrap', 'justify-content': 'normal', 'align-items': 'normal'};

// --- style sheets ---
function stripComments(text) { return text.replace(/\/\*[\s\S]*?(\*\/|$)/g, ' '); }
// Top-level pieces of a sheet: "prelude { body }" blocks, nested braces kept.
function blocks(text) {
  var out = [];
  var i = 0, n = text.length;
  while (i < n) {
    var open = -1, j = i, quote = null;
    for (; j < n; j++) {
      var c = text[j];
      if (quote) { if (c === '\\') j++; else if (c === quote) quote = null; continue; }
      if (c === '"' || c === "'") { quote = c; continue; }
      if (c === ';' && text.slice(i, j).trim()[0] === '@') { open = -2; break; }
      if (c === '{') { open = j; break; }
    }
    if (open === -2) { i = j + 1; continue; }
    if (open < 0) break;
    var depth = 1;
    for (j = open + 1; j < n && depth; j++) {
      var d = text[j];
      if (quote) { if (d === '\\') j++; else if (d === quote) quote = null; continue; }
      if (d === '"' || d === "'") { quote = d; continue; }
      if (d === '{') depth++;
      else if (d === '}') depth--;
    }
    out.push([text.slice(i, open).trim(), text.slice(open + 1, j - 1)]);
    i = j;
  }
  return out;
}
function declarations(body) {
  var list = [];
  var parts = [], current = '', quote = null, paren = 0;
  for (var i = 0; i < body.length; i++) {
    var c = body[i];
    if (quote) { current += c; if (c === '\\') { current += body[++i] || ''; } else if (c === quote) quote = null; continue; }
    if (c === '"' || c === "'") { quote = c; current += c; continue; }
    if (c === '(') paren++;
    if (c === ')') paren--;
    if (c === ';' && paren <= 0) { parts.push(current); current = ''; continue; }
    current += c;
  }
  parts.push(current);
  parts.forEach(function (part) {
    var colon = part.indexOf(':');
    if (colon < 0) return;
    var name = part.slice(0, colon).trim();
    if (!name) return;
    if (name.slice(0, 2) !== '--') name = name.toLowerCase();
    var value = part.slice(colon + 1).trim();
    var important = /!\s*important\s*$/i.test(value);
    if (important) value = value.replace(/!\s*important\s*$/i, '').trim();
    list.push([name, value, important]);
  });
  return list;
}
// Specificity of one selector as a number (ids, classes, types).
function specificity(selector) {
  var text = selector.replace(/"[^"]*"|'[^']*'/g, '').replace(/:(not|is|where|has)\(([^()]*)\)/g, function (m, fn, inner) {
    return fn === 'where' ? '' : ' ' + inner;
  });
  var ids = (text.match(/#[\w-]+/g) || []).length;
  var classes = (text.match(/\.[\w-]+|\[[^\]]*\]|:(?!:)[\w-]+/g) || []).length;
  var types = (text.replace(/#[\w-]+|\.[\w-]+|\[[^\]]*\]|:+[\w-]+(\([^)]*\))?/g, ' ').match(/(^|[\s>+~])[a-zA-Z][\w-]*/g) || []).length +
    (text.match(/::[\w-]+/g) || []).length;
  return ids * 65536 + classes * 256 + types;
}
// Media queries the phone's screen answers: width, orientation, and the rest as true.
function mediaMatches(query, hooks) {
  query = query.trim().toLowerCase();
  if (!query || query === 'all' || query === 'screen') return true;
  var width = hooks && hooks.viewportWidth ? hooks.viewportWidth() : 375;
  var height = hooks && hooks.viewportHeight ? hooks.viewportHeight() : 667;
  return query.split(',').some(function (one) {
    one = one.trim();
    var negate = /^not\s/.test(one);
    if (negate) one = one.slice(4);
    one = one.replace(/^only\s+/, '');
    var ok = one.split(/\s+and\s+/).every(function (part) {
      part = part.trim();
      if (part === 'all' || part === 'screen') return true;
      if (part === 'print' || part === 'speech') return false;
      var m = /^\(\s*(min-|max-)?(width|height|device-width|device-height)\s*:\s*([\d.]+)(px|em|rem)?\s*\)$/.exec(part);
      if (m) {
        var value = parseFloat(m[3]) * (m[4] === 'em' || m[4] === 'rem' ? 16 : 1);
        var actual = /width/.test(m[2]) ? width : height;
        return m[1] === 'min-' ? actual >= value : m[1] === 'max-' ? actual <= value : actual === value;
      }
      var o = /^\(\s*orientation\s*:\s*(portrait|landscape)\s*\)$/.exec(part);
      if (o) return (o[1] === 'portrait') === (height >= width);
      var p = /^\(\s*prefers-color-scheme\s*:\s*(light|dark)\s*\)$/.exec(part);
      if (p) return p[1] === 'light';
      var r = /^\(\s*prefers-reduced-motion\s*:\s*(reduce|no-preference)\s*\)$/.exec(part);
      if (r) return r[1] === 'no-preference';
      return /^\(/.test(part);
    });
    return negate ? !ok : ok;
  });
}
// The rules of a sheet's text: [selector, specificity, declarations, order].
function parseSheet(text, hooks) {
  var rules = [];
  (function read(source) {
    blocks(source).forEach(function (block) {
      var prelude = block[0], body = block[1];
      if (prelude[0] === '@') {
        var media = /^@media\s+([^{]*)$/i.exec(prelude);
        if (media) { if (mediaMatches(media[1], hooks)) read(body); return; }
        if (/^@supports/i.test(prelude) || /^@layer/i.test(prelude) || /^@container/i.test(prelude)) read(body);
        return;
      }
      var list = declarations(body);
      if (!list.length) return;
      splitSelectors(prelude).forEach(function (selector) {
        if (/::|:(hover|active|focus-visible|focus-within|visited|link|target)\b/.test(selector)) return;
        rules.push({selector: selector, specificity: specificity(selector), declarations: list});
      });
    });
  })(stripComments(text));
  return rules;
}
function splitSelectors(text) {
  var out = [], current = '', depth = 0, quote = null;
  for (var i = 0; i < text.length; i++) {
    var c = text[i];
    if (quote) { current += c; if (c === quote) quote = null; continue; }
    if (c === '"' || c === "'") { quote = c; current += c; continue; }
    if (c === '(' || c === '[') depth++;
    if (c === ')' || c === ']') depth--;
    if (c === ',' && depth === 0) { out.push(current.trim()); current = ''; continue; }
    current += c;
  }
  if (current.trim()) out.push(current.trim());
  return out;
}

// The sheets of a document, parsed again only when their text changed.
function sheetsOf(document) {
  var hooks = Hooks.of(document);
  var cache = document._kestraneSheets;
  if (!cache) {
    cache = {texts: [], rules: [], byProperty: Object.create(null)};
    defineProperty(document, '_kestraneSheets', {value: cache});
  }
  if (cache.epoch !== undefined && cache.epoch === document._kestraneEpoch) return cache;
  var texts = [];
  var elements = document.querySelectorAll('style, link');
  for (var i = 0; i < elements.length; i++) {
    var element = elements[i];
    if (element.localName === 'style') {
      var media = element.getAttribute('media');
      if (!media || mediaMatches(media, hooks)) texts.push(element.textContent);
    } else if (element._kestraneSheetText && /(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel') || '') &&
               !element.hasAttribute('disabled')) {
      texts.push(element._kestraneSheetText);
    }
  }
  var same = texts.length === cache.texts.length && texts.every(function (t, k) { return t === cache.texts[k]; });
  if (!same) {
    var rules = [];
    texts.forEach(function (text) { rules = rules.concat(parseSheet(text, hooks)); });
    rules.forEach(function (rule, order) { rule.order = order; });
    cache.texts = texts;
    cache.rules = rules;
    cache.byProperty = Object.create(null);
  }
  cache.epoch = document._kestraneEpoch;
  return cache;
}
// The rules that declare a property, bucketed by what their last compound
// selector needs (an id, a class, a tag, or nothing), as browsers do: an
// element is matched against the rules of its own buckets only.
function rightmostKey(selector) {
  var depth = 0, start = 0;
  for (var i = 0; i < selector.length; i++) {
    var c = selector[i];
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (depth === 0 && (c === ' ' || c === '>' || c === '+' || c === '~')) start = i + 1;
  }
  var last = selector.slice(start).replace(/\([^)]*\)|\[[^\]]*\]/g, '');
  var id = /#([\w-]+)/.exec(last);
  if (id) return ['id', id[1]];
  var className = /\.([\w-]+)/.exec(last);
  if (className) return ['class', className[1]];
  var tag = /^([a-zA-Z][\w-]*)/.exec(last);
  if (tag) return ['tag', tag[1].toLowerCase()];
  return ['any', ''];
}
function rulesFor(document, name) {
  var cache = sheetsOf(document);
  var index = cache.byProperty[name];
  if (!index) {
    index = {id: Object.create(null), class: Object.create(null), tag: Object.create(null), any: []};
    cache.rules.forEach(function (rule) {
      if (!rule.declarations.some(function (d) { return d[0] === name || shorthandOf(d[0], name); })) return;
      var key = rule.key || (rule.key = rightmostKey(rule.selector));
      if (key[0] === 'any') index.any.push(rule);
      else (index[key[0]][key[1]] || (index[key[0]][key[1]] = [])).push(rule);
    });
    cache.byProperty[name] = index;
  }
  return index;
}
function candidateRules(index, element) {
  var found = index.any;
  var id = element.getAttribute('id');
  if (id && index.id[id]) found = found.concat(index.id[id]);
  var tag = index.tag[element.localName];
  if (tag) found = found.concat(tag);
  var className = element.getAttribute('class');
  if (className) {
    className.split(/\s+/).forEach(function (name) {
      var list = name && index.class[name];
      if (list) found = found.concat(list);
    });
  }
  return found;
}
function shorthandOf(shorthand, name) {
  return shorthand !== name && name.indexOf(shorthand + '-') === 0 && /^(margin|padding|border|background|font|flex|transition|animation|overflow|inset)$/.test(shorthand);
}
function matches(element, selector) {
  try {
    return element.matches(selector);
  } catch (e) {
    return false;
  }
}

// The cascaded value of one property, or null: inline style, then the
// sheets by importance, specificity and order.
function cascaded(element, name) {
  var document = element.ownerDocument;
  var best = null;
  function consider(value, important, weight) {
    if (!best || important > best.important || (important === best.important && weight >= best.weight)) {
      best = {value: value, important: important, weight: weight};
    }
  }
  if (document) {
    candidateRules(rulesFor(document, name), element).forEach(function (rule) {
      if (!matches(element, rule.selector)) return;
      rule.declarations.forEach(function (d) {
        if (d[0] === name) consider(d[1], d[2] ? 1 : 0, rule.specificity * 65536 + rule.order);
      });
    });
  }
  var inline = element.getAttribute('style');
  if (inline) {
    declarations(inline).forEach(function (d) {
      if (d[0] === name) consider(d[1], d[2] ? 1 : 0, 0x7fffffffffff);
    });
  }
  return best ? best.value : null;
}

function substitute(element, value, depth) {
  if (value.indexOf('var(') < 0 || depth > 8) return value;
  return value.replace(/var\(\s*(--[\w-]+)\s*(?:,\s*([^()]*(?:\([^()]*\)[^()]*)*))?\)/g, function (m, name, fallback) {
    var found = computed(element, name, depth + 1);
    return found !== '' ? found : (fallback !== undefined ? substitute(element, fallback.trim(), depth + 1) : '');
  });
}
function computed(element, name, depth) {
  var known = depth ? null : Hooks.memo(element, 'computed');
  if (known) {
    var values = known.get(element);
    if (!values) known.set(element, values = Object.create(null));
    if (!(name in values)) values[name] = computedNow(element, name, 0);
    return values[name];
  }
  return computedNow(element, name, depth);
}
// Times compute to seconds, as browsers write them ("350ms" is "0.35s"):
// libraries read durations as seconds.
function inSeconds(value) {
  return value.replace(/(^|[\s,])(-?\d*\.?\d+)ms\b/gi, function (all, lead, number) {
    return lead + parseFloat(number) / 1000 + 's';
  });
}
function computedNow(element, name, depth) {
  var value = element.nodeType === 1 ? cascaded(element, name) : null;
  var custom = name.slice(0, 2) === '--';
  if (value !== null) {
    value = substitute(element, value, depth || 0);
    if (value === 'inherit' || (value === 'unset' && (custom || inherited[name]))) value = null;
    else if (value === 'initial' || value === 'unset') return name === 'display' ? 'inline' : (initialValues[name] || '');
    else return /-(duration|delay)$/.test(name) ? inSeconds(value) : value;
  }
  var parent = element.parentNode;
  if ((custom || inherited[name] || value === null && cascaded(element, name) !== null) && parent && parent.nodeType === 1) {
    return computed(parent, name, depth);
  }
  if (name === 'display') return userAgentDisplay(element);
  return custom ? '' : (initialValues[name] || '');
}

function display(element) {
  var known = Hooks.memo(element, 'display');
  if (!known) return displayNow(element);
  var value = known.get(element);
  if (value === undefined) known.set(element, value = displayNow(element));
  return value;
}
function displayNow(element) {
  if (element.hasAttribute('hidden') && cascaded(element, 'display') === null) return 'none';
  return computed(element, 'display', 0).split(/\s+/)[0];
}

// What getComputedStyle answers: a declaration of an element's computed
// values, by property name in either spelling.
var camel = /-([a-z])/g;
function cssName(name) {
  if (name.slice(0, 2) === '--') return name;
  if (name === 'cssFloat') return 'float';
  return name.replace(/[A-Z]/g, function (c) { return '-' + c.toLowerCase(); }).replace(/^webkit-/, '-webkit-');
}
function ComputedStyle(element) {
  defineProperty(this, '_element', {value: element});
}
ComputedStyle.prototype = Object.create(Object.prototype, {
  getPropertyValue: {value: function (name) {
    name = String(name);
    return valueOf(this._element, name.slice(0, 2) === '--' ? name : name.toLowerCase());
  }},
  getPropertyPriority: {value: function () { return ''; }},
  setProperty: {value: function () { throw new impl.DOMException(impl.DOMException.NO_MODIFICATION_ALLOWED_ERR); }},
  removeProperty: {value: function () { throw new impl.DOMException(impl.DOMException.NO_MODIFICATION_ALLOWED_ERR); }},
  item: {value: function () { return ''; }},
  length: {get: function () { return 0; }},
  cssText: {get: function () { return ''; }, set: function () {}},
  parentRule: {get: function () { return null; }},
  cssFloat: {get: function () { return valueOf(this._element, 'float'); }}
});
function valueOf(element, name) {
  Hooks.checkViewport(element);
  // An element's own display, whatever its ancestors' (as browsers answer).
  if (name === 'display') return display(element);
  return computed(element, name, 0);
}
function computedStyle(element) {
  var style = new ComputedStyle(element);
  return new Proxy(style, {
    get: function (target, key) {
      if (typeof key === 'string' && !(key in ComputedStyle.prototype) && key[0] !== '_') {
        return valueOf(element, cssName(key));
      }
      return target[key];
    }
  });
}

// Inline declarations keep custom properties ("--name"), which the library's
// CSS parser does not know, as they are written.
var Declaration = impl.CSSStyleDeclaration.prototype;
var parsedOf = Object.getOwnPropertyDescriptor(Declaration, '_parsed').get;
function isCustom(name) { return typeof name === 'string' && name.slice(0, 2) === '--'; }
defineProperty(Declaration, '_parsed', {configurable: true, get: function () {
  var parsed = parsedOf.call(this);
  if (!parsed._kestraneCustom) {
    defineProperty(parsed, '_kestraneCustom', {value: true});
    declarations(this.cssText || '').forEach(function (d) {
      if (!isCustom(d[0])) return;
      parsed.property[d[0]] = d[1];
      if (d[2]) parsed.priority[d[0]] = 'important';
    });
  }
  return parsed;
}});
['setProperty', 'getPropertyValue', 'getPropertyPriority', 'removeProperty'].forEach(function (name) {
  var original = Declaration[name];
  defineProperty(Declaration, name, {configurable: true, writable: true, value: function (property, value, priority) {
    property = String(property);
    if (!isCustom(property)) return original.apply(this, arguments);
    var parsed = this._parsed;
    if (name === 'getPropertyValue') return parsed.property[property] || '';
    if (name === 'getPropertyPriority') return parsed.priority[property] || '';
    var previous = parsed.property[property] || '';
    value = value === null || value === undefined ? '' : String(value);
    if (name === 'removeProperty' || value === '') {
      delete parsed.property[property];
      delete parsed.priority[property];
    } else {
      parsed.property[property] = value;
      if (priority && /^important$/i.test(priority)) parsed.priority[property] = 'important';
      else delete parsed.priority[property];
    }
    this._serialize();
    return name === 'removeProperty' ? previous : undefined;
  }});
});

module.exports = {
  display: display,
  value: function (element, name) { return computed(element, name, 0); },
  computedStyle: computedStyle,
  ComputedStyle: ComputedStyle,
  mediaMatches: mediaMatches,
  camel: camel
};
