// The interfaces as each page's realm builds them: names, parents, members,
// constants, and the library's prototypes whose objects the page sees as
// each interface. Made once; read by every realm's bindings.
'use strict';

var impl = require('domino/lib/impl');
var Interfaces = require('./Interfaces');

var getPrototypeOf = Object.getPrototypeOf;

function parseMembers(text) {
  var members = [];
  text.split(/\s+/).forEach(function (token) {
    if (!token) return;
    var raw = token[token.length - 1] === '*';
    if (raw) token = token.slice(0, -1);
    var kind = 'get';
    if (token.slice(-2) === '()') { kind = 'method'; token = token.slice(0, -2); }
    else if (token[token.length - 1] === '=') { kind = 'set'; token = token.slice(0, -1); }
    members.push({name: token, kind: kind, raw: raw});
  });
  return members;
}

// Members a library class defines on its own prototype: reflected attributes
// of the element classes.
function ownMembers(proto, known) {
  var members = [];
  Object.getOwnPropertyNames(proto).forEach(function (name) {
    if (name[0] === '_' || Interfaces.internal[name] || known[name] || /^on[a-z]/.test(name)) return;
    var descriptor = Object.getOwnPropertyDescriptor(proto, name);
    if (descriptor.get || descriptor.set) {
      members.push({name: name, kind: descriptor.set ? 'set' : 'get', raw: false});
    } else if (typeof descriptor.value === 'function') {
      members.push({name: name, kind: 'method', raw: false});
    }
  });
  return members;
}

function build(extraProtos) {
  var interfaces = [];
  var byName = Object.create(null);

  function add(name, parentName, members, options, protos) {
    options = options || {};
    var parent = parentName === null ? -1 : byName[parentName];
    if (parent === undefined) throw new Error('No interface ' + parentName + ' before ' + name);
    var entry = {
      name: name,
      parent: parent,
      members: members,
      constants: options.constants ? Object.keys(options.constants).map(function (key) {
        return [key, options.constants[key]];
      }) : [],
      construct: options.construct || null,
      kind: options.kind || (parent >= 0 ? interfaces[parent].kind : null),
      init: options.init ? Object.keys(options.init).map(function (key) { return [key, options.init[key]]; }) : [],
      handlers: options.handlers || [],
      protos: (protos || []).filter(Boolean)
    };
    byName[name] = interfaces.length;
    interfaces.push(entry);
    return entry;
  }

  Interfaces.table.forEach(function (row) {
    var protos = extraProtos[row[0]] || (impl[row[0]] ? [impl[row[0]].prototype] : []);
    add(row[0], row[1], parseMembers(row[2]), row[3], protos);
  });

  // The element classes, parents before children.
  var elementNames = Object.keys(impl).filter(function (name) {
    return /^(HTML|SVG).*Element$/.test(name) && !byName[name];
  });
  var pending = elementNames.slice();
  var htmlElement = byName.HTMLElement;
  interfaces[htmlElement].protos = [impl.HTMLElement.prototype];
  interfaces[byName.SVGElement].protos = [impl.SVGElement.prototype];
  while (pending.length) {
    var progressed = false;
    pending = pending.filter(function (name) {
      var proto = impl[name].prototype;
      var parentProto = getPrototypeOf(proto);
      var parentName = null;
      Object.keys(byName).forEach(function (candidate) {
        var entry = interfaces[byName[candidate]];
        if (entry.protos.indexOf(parentProto) >= 0) parentName = candidate;
      });
      if (parentName === null) return true;
      var known = Object.create(null);
      for (var i = byName[parentName]; i >= 0; i = interfaces[i].parent) {
        interfaces[i].members.forEach(function (member) { known[member.name] = true; });
      }
      var members = ownMembers(proto, known);
      var extra = Interfaces.elementMembers[name];
      if (extra) {
        parseMembers(extra).forEach(function (member) {
          members = members.filter(function (m) { return m.name !== member.name; });
          members.push(member);
        });
      }
      add(name, parentName, members, {kind: Interfaces.elementKinds[name]}, [proto]);
      progressed = true;
      return false;
    });
    if (!progressed) throw new Error('Element classes without a known parent: ' + pending.join(', '));
  }
  // Interfaces the library lacks a class for, with members of their own.
  Object.keys(Interfaces.elementMembers).forEach(function (name) {
    if (!byName[name]) add(name, 'HTMLElement', parseMembers(Interfaces.elementMembers[name]), {}, []);
  });
  // What every realm reads to know an engine object's interface.
  var protoIndex = new WeakMap();
  interfaces.forEach(function (entry, index) {
    entry.protos.forEach(function (proto) { protoIndex.set(proto, index); });
  });
  var nameIndex = Object.create(null);
  Object.keys(byName).forEach(function (name) { nameIndex[name] = byName[name]; });
  return {interfaces: interfaces, byName: byName, protoIndex: protoIndex, nameIndex: nameIndex};
}

module.exports = {build: build};
