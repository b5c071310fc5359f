// DOMParser and XMLSerializer. A parsed document is a document of the
// engine, made the page's as any other; no script of it runs and it has no
// window. HTML goes through the engine's parser with the bounds of every
// parse: markup past one throws the bound's error, as innerHTML does. XML is
// parsed natively (libxml2, no network, no external entities) and built here;
// markup that is not well-formed gives a document holding a <parsererror>, as
// browsers give.
'use strict';

var XHTML = 'http://www.w3.org/1999/xhtml';
var voidElements = {area: 1, base: 1, br: 1, col: 1, embed: 1, hr: 1, img: 1, input: 1, link: 1, meta: 1, param: 1,
  source: 1, track: 1, wbr: 1, basefont: 1, bgsound: 1, frame: 1, keygen: 1};
var xmlTypes = {'text/xml': 1, 'application/xml': 1, 'application/xhtml+xml': 1, 'image/svg+xml': 1};

module.exports = function install(services) {
  var port = services.port;
  var native = services.native;
  var bindings = services.bindings;
  var documentEngine = services.documentEngine;
  var nativeFn = services.nativeFn;
  var defineProperty = Object.defineProperty;
  var toText = String;

  // --- parsing ---
  function parseHTML(text) {
    try {
      return port.parse(text, 'text/html');
    } catch (error) {
      throw bindings.pageError(error);
    }
  }
  // The native parse answers [nodes], [null, message] for markup that is not
  // well-formed, or [null, message, true] past a bound (see XMLParsing.h).
  function parseXML(text) {
    var answer = native.parseXML(text);
    var implementation = documentEngine.implementation;
    if (answer[0] === null) {
      if (answer[2]) throw new Error('' + answer[1]);
      return errorDocument(implementation, '' + answer[1]);
    }
    var document = implementation.createDocument(null, null, null);
    try {
      var nodes = answer[0];
      for (var i = 0; i < nodes.length; i++) build(document, document, nodes[i]);
    } catch (error) {
      throw bindings.pageError(error);
    }
    return document;
  }
  function build(document, parent, node) {
    var kind = node[0];
    if (kind === 'text') parent.appendChild(document.createTextNode(node[3]));
    else if (kind === 'cdata') parent.appendChild(document.createCDATASection(node[3]));
    else if (kind === 'comment') parent.appendChild(document.createComment(node[3]));
    else if (kind === 'pi') parent.appendChild(document.createProcessingInstruction(node[1], node[3]));
    else if (kind === 'doctype') {
      parent.appendChild(document.implementation.createDocumentType(node[1], node[3], node[4]));
    } else if (kind === 'element') {
      var element = document.createElementNS(node[2], node[1]);
      var attributes = node[4];
      for (var i = 0; i < attributes.length; i += 3) element.setAttributeNS(attributes[i + 2], attributes[i], attributes[i + 1]);
      parent.appendChild(element);
      var children = node[5];
      for (var k = 0; k < children.length; k++) build(document, element, children[k]);
    }
  }
  // What browsers give for XML that is not well-formed: a document of one
  // <parsererror> that tells the first error.
  function errorDocument(implementation, message) {
    var document = implementation.createDocument(null, null, null);
    var root = document.createElementNS(XHTML, 'parsererror');
    root.setAttribute('style', 'display: block; white-space: pre; border: 2px solid #c77; padding: 0 1em 0 1em; ' +
                      'margin: 1em; background-color: #fdd; color: black');
    var heading = document.createElementNS(XHTML, 'h3');
    heading.appendChild(document.createTextNode('This page contains the following errors:'));
    var text = document.createElementNS(XHTML, 'div');
    text.setAttribute('style', 'font-family:monospace;font-size:12px');
    text.appendChild(document.createTextNode(message + '\n'));
    var after = document.createElementNS(XHTML, 'h3');
    after.appendChild(document.createTextNode('Below is a rendering of the page up to the first error.'));
    root.appendChild(heading);
    root.appendChild(text);
    root.appendChild(after);
    document.appendChild(root);
    return document;
  }

  var DOMParser = nativeFn(function DOMParser() {
    if (new.target === undefined) {
      throw new TypeError("Failed to construct 'DOMParser': Please use the 'new' operator, this DOM object " +
                          'constructor cannot be called as a function.');
    }
  }, 'DOMParser');
  defineProperty(DOMParser.prototype, Symbol.toStringTag, {value: 'DOMParser', configurable: true});
  services.fn(DOMParser.prototype, 'parseFromString', function parseFromString(text, type) {
    if (arguments.length < 2) {
      throw new TypeError("Failed to execute 'parseFromString' on 'DOMParser': 2 arguments required, but only " +
                          arguments.length + ' present.');
    }
    type = toText(type);
    text = toText(text);
    if (type === 'text/html') return services.wrap(parseHTML(text));
    if (xmlTypes[type] !== 1) {
      throw new TypeError("Failed to execute 'parseFromString' on 'DOMParser': The provided value '" + type +
                          "' is not a valid enum value of type DOMParserSupportedType.");
    }
    return services.wrap(parseXML(text));
  });

  // --- serializing ---
  function escapeText(text) { return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'); }
  function escapeAttribute(text) {
    return escapeText(text).replace(/"/g, '&quot;').replace(/\t/g, '&#9;').replace(/\n/g, '&#10;')
      .replace(/\r/g, '&#13;');
  }
  // The markup of a node as XML: an element whose namespace differs from its
  // parent's declares it (xmlns); HTML's void elements close themselves.
  function serialize(node, inherited, out) {
    switch (node.nodeType) {
      case 1: {
        var namespace = node.namespaceURI;
        var name = node.prefix ? node.prefix + ':' + node.localName : node.localName;
        out[out.length] = '<' + name;
        var declared = inherited;
        if (!node.prefix && namespace !== inherited && !node.hasAttribute('xmlns')) {
          out[out.length] = ' xmlns="' + escapeAttribute(namespace || '') + '"';
          declared = namespace;
        } else if (!node.prefix && node.hasAttribute('xmlns')) {
          declared = node.getAttribute('xmlns') || null;
        }
        var attributes = node.attributes;
        for (var i = 0; i < attributes.length; i++) {
          var attribute = attributes[i];
          out[out.length] = ' ' + attribute.name + '="' + escapeAttribute(attribute.value) + '"';
        }
        var html = namespace === XHTML;
        var holder = html && node.localName === 'template' && node.content ? node.content : node;
        if (!holder.firstChild) {
          if (!html) { out[out.length] = '/>'; return; }
          if (voidElements[node.localName] === 1) { out[out.length] = ' />'; return; }
        }
        out[out.length] = '>';
        for (var child = holder.firstChild; child; child = child.nextSibling) serialize(child, declared, out);
        out[out.length] = '</' + name + '>';
        return;
      }
      case 3: out[out.length] = escapeText(node.data); return;
      case 4: out[out.length] = '<![CDATA[' + node.data + ']]>'; return;
      case 7: out[out.length] = '<?' + node.target + ' ' + node.data + '?>'; return;
      case 8: out[out.length] = '<!--' + node.data + '-->'; return;
      case 10:
        out[out.length] = '<!DOCTYPE ' + node.name + (node.publicId ? ' PUBLIC "' + node.publicId + '"' : '') +
          (node.systemId ? (node.publicId ? '' : ' SYSTEM') + ' "' + node.systemId + '"' : '') + '>';
        return;
      case 9: case 11:
        for (var item = node.firstChild; item; item = item.nextSibling) serialize(item, null, out);
        return;
      case 2: return;
    }
  }
  var XMLSerializer = nativeFn(function XMLSerializer() {
    if (new.target === undefined) {
      throw new TypeError("Failed to construct 'XMLSerializer': Please use the 'new' operator, this DOM object " +
                          'constructor cannot be called as a function.');
    }
  }, 'XMLSerializer');
  defineProperty(XMLSerializer.prototype, Symbol.toStringTag, {value: 'XMLSerializer', configurable: true});
  services.fn(XMLSerializer.prototype, 'serializeToString', function serializeToString(node) {
    var engine = services.engineOf(node);
    if (engine === undefined || typeof engine.nodeType !== 'number') {
      throw new TypeError("Failed to execute 'serializeToString' on 'XMLSerializer': parameter 1 is not of type 'Node'.");
    }
    var out = [];
    try {
      serialize(engine, null, out);
    } catch (error) {
      throw bindings.pageError(error);
    }
    return out.join('');
  });

  services.lazy.DOMParser = function () { return DOMParser; };
  services.lazy.XMLSerializer = function () { return XMLSerializer; };
};
