// MutationObserver and MutationRecord: the engine works out each change's
// records (engine/Observers.js) and hands them here, where they become the
// page's own objects, wait in their observer's queue and are delivered in
// one microtask after the script that made them, as browsers do.
'use strict';

// Records one observer keeps undelivered; later ones are dropped.
var kMostQueuedRecords = 10000;

module.exports = function install(services) {
  var port = services.port;
  var wrap = services.wrap;
  var engineOf = services.engineOf;
  var fn = services.fn;
  var nativeFn = services.nativeFn;
  var accessor = services.accessor;
  var lazy = services.lazy;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var apply = Reflect.apply;
  var promiseThen = Promise.prototype.then;
  var resolved = Promise.resolve();
  var WeakMapCtor = WeakMap;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;

  var classes = null;
  var states = null;          // observer -> its state
  var recordFields = null;    // record -> its fields
  // Observers with records waiting, in the order they were made.
  var waiting = [];
  var notifying = false;
  var made = 0;

  function stateOf(observer) {
    var state = apply(weakGet, states, [observer]);
    if (!state) throw new TypeError('Illegal invocation');
    return state;
  }
  function failure(method, text) {
    return new TypeError("Failed to execute '" + method + "' on 'MutationObserver': " + text);
  }

  // The record, as the page's own object.
  function pageRecord(engine) {
    var record = create(classes.MutationRecord.prototype);
    apply(weakSet, recordFields, [record, {
      type: '' + engine.type, target: wrap(engine.target), addedNodes: wrap(engine.addedNodes),
      removedNodes: wrap(engine.removedNodes), previousSibling: wrap(engine.previousSibling),
      nextSibling: wrap(engine.nextSibling),
      attributeName: engine.attributeName === null ? null : '' + engine.attributeName,
      attributeNamespace: engine.attributeNamespace === null ? null : '' + engine.attributeNamespace,
      oldValue: engine.oldValue === null || engine.oldValue === undefined ? null : '' + engine.oldValue
    }]);
    return record;
  }
  function deliverLater(state) {
    if (!state.waiting) {
      state.waiting = true;
      waiting[waiting.length] = state;
    }
    if (notifying) return;
    notifying = true;
    apply(promiseThen, resolved, [notify]);
  }
  // Every observer with records hears of them, in the order observers were made.
  function notify() {
    notifying = false;
    var states = waiting;
    waiting = [];
    for (var i = 1; i < states.length; i++) {
      for (var j = i; j > 0 && states[j - 1].order > states[j].order; j--) {
        var swap = states[j];
        states[j] = states[j - 1];
        states[j - 1] = swap;
      }
    }
    for (var k = 0; k < states.length; k++) {
      var state = states[k];
      state.waiting = false;
      var records = state.records;
      state.records = [];
      port.dropTransients(state.deliver);
      if (!records.length) continue;
      try {
        apply(state.callback, state.observer, [records, state.observer]);
      } catch (error) {
        services.reportError(error);
      }
    }
  }

  function theClasses() {
    if (classes) return classes;
    states = new WeakMapCtor();
    recordFields = new WeakMapCtor();
    var MutationObserver = nativeFn(function MutationObserver(callback) {
      if (new.target === undefined) {
        throw new TypeError("Failed to construct 'MutationObserver': Please use the 'new' operator, this DOM object " +
                            'constructor cannot be called as a function.');
      }
      if (typeof callback !== 'function') {
        throw new TypeError("Failed to construct 'MutationObserver': parameter 1 is not of type 'Function'.");
      }
      var observer = this;
      var state = {callback: callback, observer: observer, records: [], nodes: [], waiting: false, order: made++};
      state.deliver = function (engineRecord) {
        if (state.records.length >= kMostQueuedRecords) return;
        state.records[state.records.length] = pageRecord(engineRecord);
        deliverLater(state);
      };
      apply(weakSet, states, [observer, state]);
    }, 'MutationObserver');
    defineProperty(MutationObserver.prototype, Symbol.toStringTag, {value: 'MutationObserver', configurable: true});
    fn(MutationObserver.prototype, 'observe', function observe(target, options) {
      var state = stateOf(this);
      var engine = target === null || target === undefined ? undefined : engineOf(target);
      if (engine === undefined || typeof engine.nodeType !== 'number') {
        throw failure('observe', "parameter 1 is not of type 'Node'.");
      }
      options = options === undefined || options === null ? {} : options;
      var childList = !!options.childList;
      var subtree = !!options.subtree;
      var attributes = options.attributes;
      var characterData = options.characterData;
      var attributeOldValue = options.attributeOldValue;
      var characterDataOldValue = options.characterDataOldValue;
      var filter = options.attributeFilter;
      if ((attributeOldValue !== undefined || filter !== undefined) && attributes === undefined) attributes = true;
      if (characterDataOldValue !== undefined && characterData === undefined) characterData = true;
      attributes = !!attributes;
      characterData = !!characterData;
      if (!childList && !attributes && !characterData) {
        throw failure('observe', "The options object must set at least one of 'attributes', 'characterData', or " +
                                 "'childList' to true.");
      }
      if (attributeOldValue && !attributes) {
        throw failure('observe', "The options object may only set 'attributeOldValue' to true when 'attributes' " +
                                 'is true or not present.');
      }
      if (filter !== undefined && !attributes) {
        throw failure('observe', "The options object may only set 'attributeFilter' when 'attributes' is true " +
                                 'or not present.');
      }
      if (characterDataOldValue && !characterData) {
        throw failure('observe', "The options object may only set 'characterDataOldValue' to true when " +
                                 "'characterData' is true or not present.");
      }
      var engineOptions = port.newObject();
      engineOptions.childList = childList;
      engineOptions.subtree = subtree;
      engineOptions.attributes = attributes;
      engineOptions.characterData = characterData;
      engineOptions.attributeOldValue = !!attributeOldValue;
      engineOptions.characterDataOldValue = !!characterDataOldValue;
      engineOptions.attributeFilter = null;
      if (filter !== undefined) {
        if (filter === null || typeof filter !== 'object') {
          throw failure('observe', "The provided value cannot be converted to a sequence.");
        }
        var names = port.newArray();
        var length = filter.length >>> 0;
        for (var i = 0; i < length; i++) names[i] = '' + filter[i];
        engineOptions.attributeFilter = names;
      }
      port.observe(engine, engineOptions, state.deliver);
      for (var n = 0; n < state.nodes.length; n++) if (state.nodes[n] === engine) return;
      state.nodes[state.nodes.length] = engine;
    });
    fn(MutationObserver.prototype, 'disconnect', function disconnect() {
      var state = stateOf(this);
      for (var i = 0; i < state.nodes.length; i++) port.unobserve(state.nodes[i], state.deliver);
      port.dropTransients(state.deliver);
      state.nodes = [];
      state.records = [];
    });
    fn(MutationObserver.prototype, 'takeRecords', function takeRecords() {
      var state = stateOf(this);
      var records = state.records;
      state.records = [];
      return records;
    });

    var MutationRecord = nativeFn(function MutationRecord() { throw new TypeError('Illegal constructor'); },
                                  'MutationRecord');
    defineProperty(MutationRecord.prototype, Symbol.toStringTag, {value: 'MutationRecord', configurable: true});
    var fields = ['type', 'target', 'addedNodes', 'removedNodes', 'previousSibling', 'nextSibling', 'attributeName',
                  'attributeNamespace', 'oldValue'];
    for (var i = 0; i < fields.length; i++) {
      (function (field) {
        accessor(MutationRecord.prototype, field, function () {
          var record = apply(weakGet, recordFields, [this]);
          if (!record) throw new TypeError('Illegal invocation');
          return record[field];
        });
      })(fields[i]);
    }
    classes = {MutationObserver: MutationObserver, MutationRecord: MutationRecord};
    return classes;
  }
  lazy.MutationObserver = function () { return theClasses().MutationObserver; };
  lazy.WebKitMutationObserver = function () { return theClasses().MutationObserver; };
  lazy.MutationRecord = function () { return theClasses().MutationRecord; };
};
