// Mutation observers' side in the engine: which observers a node has, and
// the records of each change, worked out where every change of a tree goes
// through (Mutations.js), in a document or not, and handed to each
// interested observer's page at once. The page queues them and delivers
// them in a microtask (page/MutationObserver.js).
'use strict';

var impl = require('domino/lib/impl');

var defineProperty = Object.defineProperty;

// Registrations made anywhere: while there are none, a change costs no walk.
var registered = 0;
// The nodes on which an observer has transient registrations, by its deliver.
var transients = new WeakMap();

// The registrations of a node: [{deliver, options, source}], `deliver` being
// the page's function of one observer, `source` the registration a transient
// one stands for.
function registrationsOf(node, make) {
  if (!node._kestraneObservers && make) {
    defineProperty(node, '_kestraneObservers', {value: [], writable: true, configurable: true});
  }
  return node._kestraneObservers || null;
}
function dropTransientsOf(deliver, source) {
  var nodes = transients.get(deliver);
  if (!nodes) return;
  var kept = [];
  nodes.forEach(function (node) {
    var list = node._kestraneObservers || [];
    for (var i = list.length - 1; i >= 0; i--) {
      if (list[i].deliver === deliver && list[i].source && (!source || list[i].source === source)) {
        list.splice(i, 1);
        registered--;
      }
    }
    if (source && list.some(function (r) { return r.deliver === deliver && r.source; })) kept.push(node);
  });
  if (kept.length) transients.set(deliver, kept);
  else transients.delete(deliver);
}

// Registers (or, for an observer already on the node, changes) what one
// observer hears of a node. `options` has been checked by the page.
function observe(node, options, deliver) {
  var list = registrationsOf(node, true);
  for (var i = 0; i < list.length; i++) {
    if (list[i].deliver === deliver && !list[i].source) {
      dropTransientsOf(deliver, list[i]);
      list[i].options = options;
      return;
    }
  }
  list.push({deliver: deliver, options: options, source: null});
  registered++;
}
function unobserve(node, deliver) {
  var list = registrationsOf(node, false);
  if (!list) return;
  for (var i = 0; i < list.length; i++) {
    if (list[i].deliver === deliver && !list[i].source) {
      list.splice(i, 1);
      registered--;
      return;
    }
  }
}

// A node leaving parent: each observer of an ancestor that watches its
// subtree goes on hearing of the node until it is next notified.
function removing(node, parent) {
  if (!registered) return;
  for (var ancestor = parent; ancestor; ancestor = ancestor.parentNode) {
    var list = ancestor._kestraneObservers;
    if (!list) continue;
    for (var i = 0; i < list.length; i++) {
      var registration = list[i];
      if (!registration.options.subtree) continue;
      registrationsOf(node, true).push({deliver: registration.deliver, options: registration.options,
                                        source: registration.source || registration});
      registered++;
      var nodes = transients.get(registration.deliver);
      if (!nodes) transients.set(registration.deliver, nodes = []);
      if (nodes.indexOf(node) < 0) nodes.push(node);
    }
  }
}

// One record to each observer that hears of it: observers of the target,
// and those of its ancestors that watch their subtree; an observer hears of
// a change once, with the old value when one of its registrations asks.
function queue(target, makeRecord, wants, oldValue, oldValueOption) {
  if (!registered) return;
  var seen = null;
  for (var node = target; node; node = node.parentNode) {
    var list = node._kestraneObservers;
    if (!list || !list.length) continue;
    for (var i = 0; i < list.length; i++) {
      var options = list[i].options;
      if (node !== target && !options.subtree) continue;
      if (!wants(options)) continue;
      seen = seen || new Map();
      var withOld = !!options[oldValueOption];
      if (seen.has(list[i].deliver)) {
        if (withOld) seen.get(list[i].deliver).old = true;
      } else {
        seen.set(list[i].deliver, {old: withOld});
      }
    }
  }
  if (!seen) return;
  var record = makeRecord();
  seen.forEach(function (how, deliver) {
    var copy = Object.assign({}, record);
    copy.oldValue = how.old ? oldValue : null;
    deliver(copy);
  });
}
function childList(parent, added, removed, previous, next) {
  queue(parent, function () {
    return {type: 'childList', target: parent, addedNodes: new impl.NodeList(added),
            removedNodes: new impl.NodeList(removed), previousSibling: previous || null, nextSibling: next || null,
            attributeName: null, attributeNamespace: null};
  }, function (options) { return options.childList; }, null, '');
}
function attribute(element, name, namespace, oldValue) {
  queue(element, function () {
    return {type: 'attributes', target: element, addedNodes: new impl.NodeList(), removedNodes: new impl.NodeList(),
            previousSibling: null, nextSibling: null, attributeName: name, attributeNamespace: namespace};
  }, function (options) {
          if (!options.attributes) return false;
          return !options.attributeFilter || (namespace === null && options.attributeFilter.indexOf(name) >= 0);
        }, oldValue, 'attributeOldValue');
}
function characterData(node, oldValue) {
  queue(node, function () {
    return {type: 'characterData', target: node, addedNodes: new impl.NodeList(), removedNodes: new impl.NodeList(),
            previousSibling: null, nextSibling: null, attributeName: null, attributeNamespace: null};
  }, function (options) { return options.characterData; }, oldValue, 'characterDataOldValue');
}

module.exports = {
  observe: observe,
  unobserve: unobserve,
  // Before an observer is notified (and when it disconnects), its transient
  // registrations end.
  dropTransients: function (deliver) { dropTransientsOf(deliver, null); },
  any: function () { return registered > 0; },
  removing: removing,
  childList: childList,
  attribute: attribute,
  characterData: characterData
};
