// Mutation observers' side in the engine: which observers a node has, and
// the records of each change of a connected tree, worked out where the
// library reports the change (the document's mutate* calls) and handed to
// each interested observer's page at once. The page queues them and
// delivers them in a microtask (page/MutationObserver.js).
// The library reports changes only inside a document's tree: a detached
// subtree's changes make no records.
'use strict';

var impl = require('domino/lib/impl');

var defineProperty = Object.defineProperty;
var DocumentProto = impl.Document.prototype;

// The registrations of a node: [{deliver, options}], `deliver` being the
// page's function of one observer.
function registrationsOf(node, make) {
  if (!node._kestraneObservers && make) {
    defineProperty(node, '_kestraneObservers', {value: [], writable: true, configurable: true});
  }
  return node._kestraneObservers || null;
}
function observingIn(document) {
  return document && document._kestraneObserving > 0;
}
function countObserving(document, delta) {
  if (!document) return;
  if (document._kestraneObserving === undefined) {
    defineProperty(document, '_kestraneObserving', {value: 0, writable: true, configurable: true});
  }
  document._kestraneObserving += delta;
}
function documentOf(node) { return node.nodeType === 9 ? node : node.ownerDocument; }

// Registers (or, for an observer already on the node, changes) what one
// observer hears of a node. `options` has been checked by the page.
function observe(node, options, deliver) {
  var list = registrationsOf(node, true);
  for (var i = 0; i < list.length; i++) {
    if (list[i].deliver === deliver) {
      list[i].options = options;
      return;
    }
  }
  list.push({deliver: deliver, options: options});
  countObserving(documentOf(node), 1);
}
function unobserve(node, deliver) {
  var list = registrationsOf(node, false);
  if (!list) return;
  for (var i = 0; i < list.length; i++) {
    if (list[i].deliver === deliver) {
      list.splice(i, 1);
      countObserving(documentOf(node), -1);
      return;
    }
  }
}

// One record to each observer that hears of it: observers of the target,
// and those of its ancestors that watch their subtree; an observer hears of
// a change once, with the old value when one of its registrations asks.
function queue(target, record, wants, oldValue, oldValueOption) {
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
  seen.forEach(function (how, deliver) {
    var copy = Object.assign({}, record);
    copy.oldValue = how.old ? oldValue : null;
    deliver(copy);
  });
}
function childList(parent, added, removed, previous, next) {
  queue(parent, {type: 'childList', target: parent, addedNodes: new impl.NodeList(added),
                 removedNodes: new impl.NodeList(removed),
                 previousSibling: previous || null, nextSibling: next || null, attributeName: null,
                 attributeNamespace: null}, function (options) { return options.childList; }, null, '');
}
function attribute(element, attr, oldValue) {
  var name = attr.localName;
  var namespace = attr.namespaceURI;
  queue(element, {type: 'attributes', target: element, addedNodes: new impl.NodeList(),
                  removedNodes: new impl.NodeList(), previousSibling: null, nextSibling: null,
                  attributeName: name, attributeNamespace: namespace},
        function (options) {
          if (!options.attributes) return false;
          return !options.attributeFilter || (namespace === null && options.attributeFilter.indexOf(name) >= 0);
        }, oldValue, 'attributeOldValue');
}

// --- where the library reports changes ---
function wrap(proto, name, make) {
  var original = proto[name];
  if (typeof original !== 'function') return;
  defineProperty(proto, name, {value: make(original), writable: true, configurable: true});
}

// The text a character node had before the setter running now changed it.
var oldData = {node: null, value: null};
[impl.Text, impl.Comment, impl.ProcessingInstruction].forEach(function (Class) {
  ['nodeValue', 'textContent', 'data'].forEach(function (name) {
    var descriptor = Object.getOwnPropertyDescriptor(Class.prototype, name);
    if (!descriptor || !descriptor.set) return;
    var set = descriptor.set;
    descriptor.set = function (value) {
      var outer = oldData;
      oldData = {node: this, value: this._data};
      try {
        set.call(this, value);
      } finally {
        oldData = outer;
      }
    };
    defineProperty(Class.prototype, name, descriptor);
  });
});
wrap(DocumentProto, 'mutateValue', function (original) {
  return function (node) {
    original.call(this, node);
    if (!observingIn(this)) return;
    queue(node, {type: 'characterData', target: node, addedNodes: new impl.NodeList(),
                 removedNodes: new impl.NodeList(), previousSibling: null, nextSibling: null,
                 attributeName: null, attributeNamespace: null},
          function (options) { return options.characterData; },
          oldData.node === node ? oldData.value : null, 'characterDataOldValue');
  };
});

// An attribute the setter running now made: its old value is null.
var settingNew = null;
function wrapAttributeSetter(name) {
  wrap(impl.Element.prototype, name, function (original) {
    return function () {
      var outer = settingNew;
      var setting = settingNew = {element: this, count: this._attrKeys.length, reported: false};
      try {
        return original.apply(this, arguments);
      } finally {
        settingNew = outer;
        // A new attribute with an empty value: the library reports nothing.
        if (!setting.reported && this._attrKeys.length > setting.count && this.rooted &&
            observingIn(this.ownerDocument)) {
          attribute(this, this._attrsByLName[this._attrKeys[this._attrKeys.length - 1]], null);
        }
      }
    };
  });
}
wrapAttributeSetter('_setAttribute');
wrapAttributeSetter('_setAttributeNS');
wrap(DocumentProto, 'mutateAttr', function (original) {
  return function (attr, oldValue) {
    original.call(this, attr, oldValue);
    var element = attr.ownerElement;
    var setting = settingNew;
    if (setting && setting.element === element) {
      setting.reported = true;
      if (element._attrKeys.length > setting.count) oldValue = null;
    }
    if (observingIn(this)) attribute(element, attr, oldValue === undefined ? null : oldValue);
  };
});
// The library parts a removed attribute from its element before it reports
// the removal: the element is the one whose removal is running.
var removingFrom = null;
['removeAttribute', 'removeAttributeNS', 'removeAttributeNode'].forEach(function (name) {
  wrap(impl.Element.prototype, name, function (original) {
    return function () {
      var outer = removingFrom;
      removingFrom = this;
      try {
        return original.apply(this, arguments);
      } finally {
        removingFrom = outer;
      }
    };
  });
});
wrap(DocumentProto, 'mutateRemoveAttr', function (original) {
  return function (attr) {
    original.call(this, attr);
    var element = attr.ownerElement || removingFrom;
    if (element && observingIn(this)) attribute(element, attr, attr.value);
  };
});

// A node removed: reported before the library unlinks it, so its siblings
// are still known. A connected node moved within the document is taken out
// without a report of the library's: its removal is reported here.
var reportedRemoval = null;
wrap(DocumentProto, 'mutateRemove', function (original) {
  return function (node) {
    reportedRemoval = node;
    if (observingIn(this) && node.parentNode) {
      childList(node.parentNode, [], [node], node.previousSibling, node.nextSibling);
    }
    original.call(this, node);
  };
});
var ChildNodeRemove = impl.Element.prototype._remove;
[impl.Element, impl.Text, impl.Comment, impl.ProcessingInstruction, impl.DocumentType].forEach(function (Class) {
  if (Class.prototype._remove !== ChildNodeRemove) return;
  defineProperty(Class.prototype, '_remove', {writable: true, configurable: true, value: function _remove() {
    if (reportedRemoval === this) {
      reportedRemoval = null;
    } else if (this.rooted && this.parentNode && observingIn(this.ownerDocument)) {
      childList(this.parentNode, [], [this], this.previousSibling, this.nextSibling);
    }
    return ChildNodeRemove.call(this);
  }});
});
function inserted(original) {
  return function (node) {
    reportedRemoval = null;
    original.call(this, node);
    if (observingIn(this) && node.parentNode) {
      childList(node.parentNode, [node], [], node.previousSibling, node.nextSibling);
    }
  };
}
wrap(DocumentProto, 'mutateInsert', inserted);
wrap(DocumentProto, 'mutateMove', inserted);

module.exports = {observe: observe, unobserve: unobserve};
