// Time as a page sees it: animation frames (the web view's PageFrames),
// microtasks and `performance` (the document's clock from its time origin,
// marks and measures).
'use strict';

// Marks and measures a document keeps at once; later ones are returned but
// not kept (as a full buffer of a browser's timeline drops them).
var kMostEntries = 10000;

module.exports = function install(services) {
  var global = services.global;
  var native = services.native;
  var fn = services.fn;
  var nativeFn = services.nativeFn;
  var value = services.value;
  var accessor = services.accessor;
  var lazy = services.lazy;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var setPrototypeOf = Object.setPrototypeOf;
  var apply = Reflect.apply;
  var isArray = Array.isArray;
  var promiseThen = Promise.prototype.then;
  var resolved = Promise.resolve();
  var dateNow = Date.now;

  function notCallable(method, interfaceName) {
    return new TypeError("Failed to execute '" + method + "' on '" + interfaceName +
                         "': The callback provided as parameter 1 is not a function.");
  }

  // --- animation frames ---
  fn(global, 'requestAnimationFrame', function requestAnimationFrame(callback) {
    if (typeof callback !== 'function') throw notCallable('requestAnimationFrame', 'Window');
    return native.requestFrame(callback);
  });
  fn(global, 'cancelAnimationFrame', function cancelAnimationFrame(id) { native.cancelFrame(+id || 0); });

  // --- microtasks: run before any timer, an error reported as uncaught ---
  fn(global, 'queueMicrotask', function queueMicrotask(callback) {
    if (typeof callback !== 'function') throw notCallable('queueMicrotask', 'Window');
    apply(promiseThen, resolved, [function () {
      try {
        callback();
      } catch (error) {
        services.reportError(error);
      }
    }]);
  });

  // --- performance ---
  function illegal(name) {
    return nativeFn(function () { throw new TypeError('Illegal constructor'); }, name);
  }
  function tagged(ctor, name, parent) {
    if (parent) {
      setPrototypeOf(ctor, parent);
      defineProperty(ctor, 'prototype', {value: create(parent.prototype)});
      defineProperty(ctor.prototype, 'constructor', {value: ctor, writable: true, configurable: true});
    }
    defineProperty(ctor.prototype, Symbol.toStringTag, {value: name, configurable: true});
    return ctor;
  }
  var classes = null;
  function theClasses() {
    if (classes) return classes;
    var Entry = tagged(illegal('PerformanceEntry'), 'PerformanceEntry');
    var Mark = nativeFn(function PerformanceMark(name, options) {
      if (new.target === undefined) {
        throw new TypeError("Failed to construct 'PerformanceMark': Please use the 'new' operator, this DOM object " +
                            'constructor cannot be called as a function.');
      }
      var made = markFields(name, options, "Failed to construct 'PerformanceMark': ");
      return entry(new.target.prototype, made.name, 'mark', made.startTime, 0, made.detail);
    }, 'PerformanceMark');
    tagged(Mark, 'PerformanceMark', Entry);
    var Measure = tagged(illegal('PerformanceMeasure'), 'PerformanceMeasure', Entry);
    var Performance = tagged(illegal('Performance'), 'Performance');
    var fields = ['name', 'entryType', 'startTime', 'duration'];
    for (var i = 0; i < fields.length; i++) entryField(Entry.prototype, fields[i]);
    fn(Entry.prototype, 'toJSON', function toJSON() {
      var fields = fieldsOf(this);
      var json = {name: fields.name, entryType: fields.entryType, startTime: fields.startTime, duration: fields.duration};
      if (fields.entryType === 'mark' || fields.entryType === 'measure') json.detail = fields.detail;
      return json;
    });
    entryField(Mark.prototype, 'detail');
    entryField(Measure.prototype, 'detail');
    fieldsByEntry = new WeakMap();
    classes = {Entry: Entry, Mark: Mark, Measure: Measure, Performance: Performance};
    return classes;
  }
  lazy.PerformanceEntry = function () { return theClasses().Entry; };
  lazy.PerformanceMark = function () { return theClasses().Mark; };
  lazy.PerformanceMeasure = function () { return theClasses().Measure; };
  lazy.Performance = function () { return theClasses().Performance; };

  function entryField(proto, field) {
    accessor(proto, field, function () { return fieldsOf(this)[field]; });
  }
  // An entry's fields, kept where the page cannot change them.
  var fieldsByEntry = null;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;
  function fieldsOf(object) {
    var fields = apply(weakGet, fieldsByEntry, [object]);
    if (!fields) throw new TypeError('Illegal invocation');
    return fields;
  }
  function entry(proto, name, type, startTime, duration, detail) {
    var made = create(proto);
    apply(weakSet, fieldsByEntry, [made, {name: name, entryType: type, startTime: startTime, duration: duration,
                                          detail: detail === undefined ? null : detail}]);
    return made;
  }
  function now() { return native.sinceOrigin(); }
  function markFields(name, options, failure) {
    name = '' + name;
    var startTime = now();
    var detail = null;
    if (options !== undefined && options !== null) {
      if (options.startTime !== undefined) {
        startTime = +options.startTime;
        if (!(startTime >= 0)) {
          throw new TypeError(failure + "'" + options.startTime + "' is a negative time stamp.");
        }
      }
      if (options.detail !== undefined) detail = options.detail;
    }
    return {name: name, startTime: startTime, detail: detail};
  }

  var performance = null;
  var entries = [];
  var timeOrigin = 0;
  function keep(made) {
    if (entries.length < kMostEntries) entries[entries.length] = made;
    return made;
  }
  // The kept entries that pass `test`, by start time; entries of one time
  // in the order they were made. Loops, not the arrays' methods: the page
  // may have replaced those.
  function sorted(test) {
    var list = [];
    for (var i = 0; i < entries.length; i++) {
      var fields = fieldsOf(entries[i]);
      if (!test(fields)) continue;
      var at = list.length;
      while (at > 0 && fieldsOf(list[at - 1]).startTime > fields.startTime) {
        list[at] = list[at - 1];
        at--;
      }
      list[at] = entries[i];
    }
    return list;
  }
  function lastMark(name, method) {
    for (var i = entries.length - 1; i >= 0; i--) {
      var fields = fieldsOf(entries[i]);
      if (fields.entryType === 'mark' && fields.name === name) return fields.startTime;
    }
    throw services.domException("Failed to execute '" + method + "' on 'Performance': The mark '" + name +
                                "' does not exist.", 'SyntaxError');
  }
  function timeOf(mark) {
    return typeof mark === 'number' ? mark : lastMark('' + mark, 'measure');
  }
  function clear(type, name) {
    var left = [];
    for (var i = 0; i < entries.length; i++) {
      var fields = fieldsOf(entries[i]);
      if (fields.entryType !== type || (name !== undefined && fields.name !== '' + name)) left[left.length] = entries[i];
    }
    entries = left;
  }
  function thePerformance() {
    if (performance) return performance;
    var made = theClasses();
    performance = create(made.Performance.prototype);
    timeOrigin = dateNow() - now();
    accessor(performance, 'timeOrigin', function () { return timeOrigin; });
    fn(performance, 'now', function now_() { return now(); });
    fn(performance, 'mark', function mark(name, options) {
      if (!arguments.length) throw new TypeError("Failed to execute 'mark' on 'Performance': 1 argument required, but only 0 present.");
      var fields = markFields(name, options, "Failed to execute 'mark' on 'Performance': ");
      return keep(entry(made.Mark.prototype, fields.name, 'mark', fields.startTime, 0, fields.detail));
    });
    fn(performance, 'measure', function measure(name, startOrOptions, endMark) {
      if (!arguments.length) throw new TypeError("Failed to execute 'measure' on 'Performance': 1 argument required, but only 0 present.");
      var start = 0, end, detail = null;
      if (startOrOptions !== null && typeof startOrOptions === 'object' && !isArray(startOrOptions)) {
        var options = startOrOptions;
        if (options.detail !== undefined) detail = options.detail;
        var hasDuration = options.duration !== undefined;
        if (options.start !== undefined) start = timeOf(options.start);
        if (options.end !== undefined) end = timeOf(options.end);
        if (hasDuration) {
          if (options.start !== undefined && options.end === undefined) end = start + +options.duration;
          else if (options.end !== undefined && options.start === undefined) start = end - +options.duration;
        }
      } else if (startOrOptions !== undefined) {
        start = timeOf(startOrOptions);
      }
      if (endMark !== undefined) end = timeOf(endMark);
      if (end === undefined) end = now();
      return keep(entry(made.Measure.prototype, '' + name, 'measure', start, end - start, detail));
    });
    fn(performance, 'getEntries', function getEntries() { return sorted(function () { return true; }); });
    fn(performance, 'getEntriesByType', function getEntriesByType(type) {
      type = '' + type;
      return sorted(function (fields) { return fields.entryType === type; });
    });
    fn(performance, 'getEntriesByName', function getEntriesByName(name, type) {
      name = '' + name;
      if (type !== undefined) type = '' + type;
      return sorted(function (fields) { return fields.name === name && (type === undefined || fields.entryType === type); });
    });
    fn(performance, 'clearMarks', function clearMarks(name) { clear('mark', name); });
    fn(performance, 'clearMeasures', function clearMeasures(name) { clear('measure', name); });
    fn(performance, 'clearResourceTimings', function clearResourceTimings() {});
    fn(performance, 'setResourceTimingBufferSize', function setResourceTimingBufferSize() {});
    fn(performance, 'toJSON', function toJSON() { return {timeOrigin: timeOrigin}; });
    return performance;
  }
  // Replaceable, as a browser's: a page may put its own in its place.
  defineProperty(global, 'performance', {get: nativeFn(function () { return thePerformance(); }, 'get performance'),
    set: nativeFn(function (replacement) { value(global, 'performance', replacement); }, 'set performance'),
    enumerable: true, configurable: true});
};
