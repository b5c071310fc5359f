// getSelection(): the document's one Selection, made when first asked for.
// It holds at most one of the document's ranges (as the phone's web view
// does) and a direction; nothing is selected by a user, and no
// "selectionchange" fires.
'use strict';

module.exports = function install(services) {
  var bindings = services.bindings;
  var documentEngine = services.documentEngine;
  var engineOf = services.engineOf;
  var wrap = services.wrap;
  var defineProperty = Object.defineProperty;
  var create = Object.create;

  var Selection = services.nativeFn(function Selection() { throw new TypeError('Illegal constructor'); }, 'Selection');
  defineProperty(Selection.prototype, Symbol.toStringTag, {value: 'Selection', configurable: true});
  // The state of the page's one selection: its range (engine), and whether the
  // focus comes before the anchor.
  var state = null;
  var selection = null;

  function theSelection() {
    if (selection) return selection;
    theInterface();
    state = {range: null, backward: false};
    selection = create(Selection.prototype);
    return selection;
  }
  function own(self) {
    if (self !== selection || !selection) throw new TypeError('Illegal invocation');
    return state;
  }
  function nodeOf(node, method) {
    var engine = engineOf(node);
    if (engine === undefined || typeof engine.nodeType !== 'number') {
      throw new TypeError("Failed to execute '" + method + "' on 'Selection': parameter 1 is not of type 'Node'.");
    }
    if (engine.ownerDocument !== documentEngine && engine !== documentEngine) return null;
    return engine;
  }
  function call(fn) {
    try {
      return fn();
    } catch (error) {
      throw bindings.pageError(error);
    }
  }
  function rangeAt(node, offset) {
    var range = documentEngine.createRange();
    range.setStart(node, offset);
    return range;
  }
  function anchor(s) { return s.backward ? [s.range.endContainer, s.range.endOffset] : [s.range.startContainer, s.range.startOffset]; }
  function focus(s) { return s.backward ? [s.range.startContainer, s.range.startOffset] : [s.range.endContainer, s.range.endOffset]; }
  // Anchor and focus in either order: the range runs from the earlier.
  function setPoints(s, anchorNode, anchorOffset, focusNode, focusOffset) {
    var range = rangeAt(anchorNode, anchorOffset);
    var before = anchorNode.getRootNode() === focusNode.getRootNode() && range.comparePoint(focusNode, focusOffset) < 0;
    if (before) {
      range.setStart(focusNode, focusOffset);
      range.setEnd(anchorNode, anchorOffset);
    } else {
      range.setEnd(focusNode, focusOffset);
    }
    s.range = range;
    s.backward = before;
  }

  // The prototype's members, made when the page first needs them.
  var built = false;
  function theInterface() {
    if (built) return Selection;
    built = true;
    var members = {
      addRange: function addRange(range) {
        var s = own(this);
        var engine = engineOf(range);
        if (engine === undefined || typeof engine.cloneRange !== 'function') {
          throw new TypeError("Failed to execute 'addRange' on 'Selection': parameter 1 is not of type 'Range'.");
        }
        if (s.range || engine._document !== documentEngine) return;
        s.range = engine;
        s.backward = false;
      },
      removeRange: function removeRange(range) {
        var s = own(this);
        if (!s.range || engineOf(range) !== s.range) {
          throw services.domException("Failed to execute 'removeRange' on 'Selection': The given range isn't in document.",
                                      'NotFoundError');
        }
        s.range = null;
      },
      removeAllRanges: function removeAllRanges() { own(this).range = null; },
      empty: function empty() { own(this).range = null; },
      getRangeAt: function getRangeAt(index) {
        var s = own(this);
        index = +index || 0;
        if (!s.range || index !== 0) {
          throw services.domException("Failed to execute 'getRangeAt' on 'Selection': " + index +
                                      ' is not a valid index.', 'IndexSizeError');
        }
        return wrap(s.range);
      },
      collapse: function collapse(node, offset) {
        var s = own(this);
        if (node === null) { s.range = null; return; }
        var engine = nodeOf(node, 'collapse');
        if (!engine) return;
        call(function () { s.range = rangeAt(engine, offset >>> 0); });
        s.backward = false;
      },
      collapseToStart: function collapseToStart() { collapseTo(own(this), true, 'collapseToStart'); },
      collapseToEnd: function collapseToEnd() { collapseTo(own(this), false, 'collapseToEnd'); },
      extend: function extend(node, offset) {
        var s = own(this);
        if (!s.range) {
          throw services.domException("Failed to execute 'extend' on 'Selection': This selection has no ranges.",
                                      'InvalidStateError');
        }
        var engine = nodeOf(node, 'extend');
        if (!engine) return;
        var start = anchor(s);
        call(function () { setPoints(s, start[0], start[1], engine, offset >>> 0); });
      },
      setBaseAndExtent: function setBaseAndExtent(anchorNode, anchorOffset, focusNode, focusOffset) {
        var s = own(this);
        var a = nodeOf(anchorNode, 'setBaseAndExtent'), f = nodeOf(focusNode, 'setBaseAndExtent');
        if (!a || !f) return;
        call(function () { setPoints(s, a, anchorOffset >>> 0, f, focusOffset >>> 0); });
      },
      selectAllChildren: function selectAllChildren(node) {
        var s = own(this);
        var engine = nodeOf(node, 'selectAllChildren');
        if (!engine) return;
        call(function () {
          var range = documentEngine.createRange();
          range.selectNodeContents(engine);
          s.range = range;
          s.backward = false;
        });
      },
      containsNode: function containsNode(node, allowPartialContainment) {
        var s = own(this);
        var engine = nodeOf(node, 'containsNode');
        if (!s.range || !engine) return false;
        return call(function () {
          if (allowPartialContainment) return s.range.intersectsNode(engine);
          var parent = engine.parentNode;
          if (!parent) return false;
          var index = 0;
          for (var sibling = engine.previousSibling; sibling; sibling = sibling.previousSibling) index++;
          return s.range.comparePoint(parent, index) === 0 && s.range.comparePoint(parent, index + 1) === 0;
        });
      },
      deleteFromDocument: function deleteFromDocument() {
        var s = own(this);
        if (s.range) call(function () { s.range.deleteContents(); });
      },
      modify: function modify() {},
      toString: function toString() {
        var s = own(this);
        return s.range ? call(function () { return '' + s.range.toString(); }) : '';
      }
    };
    members.setPosition = members.collapse;
    function collapseTo(s, toStart, method) {
      if (!s.range) {
        throw services.domException("Failed to execute '" + method + "' on 'Selection': there is no selection.",
                                    'InvalidStateError');
      }
      var range = s.range.cloneRange();
      range.collapse(toStart);
      s.range = range;
      s.backward = false;
    }
    Object.keys(members).forEach(function (name) { services.fn(Selection.prototype, name, members[name]); });
    var getters = {
      anchorNode: function () { return state.range ? wrap(anchor(state)[0]) : null; },
      anchorOffset: function () { return state.range ? anchor(state)[1] : 0; },
      focusNode: function () { return state.range ? wrap(focus(state)[0]) : null; },
      focusOffset: function () { return state.range ? focus(state)[1] : 0; },
      isCollapsed: function () { return !state.range || state.range.collapsed; },
      rangeCount: function () { return state.range ? 1 : 0; },
      type: function () { return !state.range ? 'None' : state.range.collapsed ? 'Caret' : 'Range'; },
      direction: function () {
        return !state.range || state.range.collapsed ? 'none' : state.backward ? 'backward' : 'forward';
      }
    };
    Object.keys(getters).forEach(function (name) {
      services.accessor(Selection.prototype, name, function () {
        own(this);
        return getters[name]();
      });
    });

    return Selection;
  }

  services.lazy.Selection = theInterface;
  services.fn(services.global, 'getSelection', function getSelection() { return theSelection(); });
  var ownDocument = bindings.own.Document;
  bindings.own.Document = function (proto, ctor, info) {
    if (ownDocument) ownDocument(proto, ctor, info);
    services.fn(proto, 'getSelection', function getSelection() {
      return engineOf(this) === documentEngine ? theSelection() : null;
    });
  };
};
