// The document's module scripts as the HTML standard loads them: its module
// map (one instance per URL), module graphs fetched through the web view,
// linked and evaluated in order (cycles, top-level await), import maps, and
// `import()` from modules and classic scripts. A module arrives compiled
// (modules/Compiler.js): a generator function whose first step registers
// its exports' getters and whose second step runs its body. Everything here
// is the realm's own; the web view keeps the script elements.
'use strict';

module.exports = function install(services) {
  var native = services.native;
  var global = services.global;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var apply = Reflect.apply;
  var Promise_ = Promise;
  var URL_ = null;

  var map = new Map();            // URL -> record
  var requests = new Map();       // fetch id -> record
  var scripts = new Map();        // script id -> graph
  var nextRequest = 1;
  var asyncOrder = 1;
  var importMap = {imports: [], scopes: []};
  var resolved = [];              // the resolved module set: {base, specifier, asURL}

  function warn(text) { native.console('warn', text); }

  // --- URLs and specifiers ---
  // The realm's own URL class, whatever the page did to window.URL.
  var parsed = new Map();
  function parseURL(text, base) {
    if (!URL_) URL_ = services.lazy.URL();
    var key = base === undefined ? text : base + '\n' + text;
    if (parsed.has(key)) return parsed.get(key);
    var url;
    try {
      url = base === undefined ? new URL_(text) : new URL_(text, base);
    } catch (e) {
      url = null;
    }
    if (parsed.size < 10000) parsed.set(key, url);
    return url;
  }
  function isSpecial(url) { return /^(https?|ftp|file|wss?):$/.test(url.protocol); }
  function urlLike(specifier, base) {
    if (/^(\/|\.\/|\.\.\/)/.test(specifier)) return parseURL(specifier, base);
    return parseURL(specifier);
  }
  function resolveImportsMatch(specifier, asURL, entries) {
    for (var i = 0; i < entries.length; i++) {
      var key = entries[i][0];
      var target = entries[i][1];
      if (key === specifier) {
        if (target === null) throw new TypeError('Failed to resolve module specifier "' + specifier + '": blocked by a null entry.');
        return target;
      }
      if (key[key.length - 1] === '/' && specifier.indexOf(key) === 0 && (asURL === null || isSpecial(asURL))) {
        if (target === null) throw new TypeError('Failed to resolve module specifier "' + specifier + '": blocked by a null entry.');
        var after = specifier.slice(key.length);
        var url = parseURL(after, target);
        if (url === null || url.href.indexOf(target) !== 0) {
          throw new TypeError('Failed to resolve module specifier "' + specifier + '": it backtracks above its prefix.');
        }
        return url.href;
      }
    }
    return null;
  }
  // A specifier to a URL (text), through the import map; throws TypeError.
  function resolveSpecifier(specifier, base) {
    var asURL = urlLike(specifier, base);
    var normalized = asURL ? asURL.href : specifier;
    var result = null;
    for (var i = 0; i < importMap.scopes.length && result === null; i++) {
      var prefix = importMap.scopes[i][0];
      if (prefix === base || (prefix[prefix.length - 1] === '/' && base.indexOf(prefix) === 0)) {
        result = resolveImportsMatch(normalized, asURL, importMap.scopes[i][1]);
      }
    }
    if (result === null) result = resolveImportsMatch(normalized, asURL, importMap.imports);
    if (result === null && asURL) result = asURL.href;
    if (result === null) {
      throw new TypeError('Failed to resolve module specifier "' + specifier + '". Relative references must start ' +
                          'with either "/", "./", or "../".');
    }
    resolved.push({base: base, specifier: normalized, asURL: asURL});
    return result;
  }

  // --- import maps ---
  function sortedEntries(object) {
    return Object.keys(object).map(function (key) { return [key, object[key]]; })
      .sort(function (a, b) { return a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : 0; });
  }
  function normalizeMap(object, base) {
    var out = create(null);
    Object.keys(object).forEach(function (key) {
      if (key === '') { warn('Ignored an import map key: it is empty.'); return; }
      var keyURL = urlLike(key, base);
      var normalizedKey = keyURL ? keyURL.href : key;
      var value = object[key];
      if (typeof value !== 'string') {
        warn('Ignored an import map value of "' + key + '": it is not a string.');
        out[normalizedKey] = null;
        return;
      }
      var address = urlLike(value, base);
      if (address === null) {
        warn('Ignored an import map value of "' + key + '": "' + value + '" is not a valid URL.');
        out[normalizedKey] = null;
        return;
      }
      if (key[key.length - 1] === '/' && address.href[address.href.length - 1] !== '/') {
        warn('Ignored an import map value of "' + key + '": the address "' + value + '" does not end with "/".');
        out[normalizedKey] = null;
        return;
      }
      out[normalizedKey] = address.href;
    });
    return out;
  }
  function isPlainObject(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }
  function parseImportMap(text, base) {
    var parsed = JSON.parse(text);
    if (!isPlainObject(parsed)) throw new TypeError('An import map must be a JSON object.');
    var imports = create(null);
    var scopes = create(null);
    if ('imports' in parsed) {
      if (!isPlainObject(parsed.imports)) throw new TypeError('The "imports" of an import map must be a JSON object.');
      imports = normalizeMap(parsed.imports, base);
    }
    if ('scopes' in parsed) {
      if (!isPlainObject(parsed.scopes)) throw new TypeError('The "scopes" of an import map must be a JSON object.');
      Object.keys(parsed.scopes).forEach(function (prefix) {
        var map_ = parsed.scopes[prefix];
        if (!isPlainObject(map_)) throw new TypeError('The scope "' + prefix + '" of an import map must be a JSON object.');
        var prefixURL = parseURL(prefix, base);
        if (prefixURL === null) { warn('Ignored the import map scope "' + prefix + '": it is not a valid URL.'); return; }
        scopes[prefixURL.href] = normalizeMap(map_, base);
      });
    }
    if ('integrity' in parsed && !isPlainObject(parsed.integrity)) {
      throw new TypeError('The "integrity" of an import map must be a JSON object.');
    }
    Object.keys(parsed).forEach(function (key) {
      if (key !== 'imports' && key !== 'scopes' && key !== 'integrity') warn('Ignored the import map key "' + key + '".');
    });
    return {imports: imports, scopes: scopes};
  }
  // A rule that would change what an earlier resolution gave is left out.
  function affectsResolved(key, record) {
    return key === record.specifier || (key[key.length - 1] === '/' && record.specifier.indexOf(key) === 0 &&
                                        (record.asURL === null || isSpecial(record.asURL)));
  }
  function mergeInto(entries, additions) {
    var known = create(null);
    entries.forEach(function (entry) { known[entry[0]] = true; });
    Object.keys(additions).forEach(function (key) {
      if (key in known) { warn('Ignored the import map rule for "' + key + '": an earlier import map has one.'); return; }
      entries.push([key, additions[key]]);
    });
    return sortedEntries(entries.reduce(function (object, entry) { object[entry[0]] = entry[1]; return object; }, create(null)));
  }
  function mergeImportMap(added) {
    Object.keys(added.scopes).forEach(function (prefix) {
      var rules = added.scopes[prefix];
      resolved.forEach(function (record) {
        if (prefix === record.base || (prefix[prefix.length - 1] === '/' && record.base.indexOf(prefix) === 0)) {
          Object.keys(rules).forEach(function (key) {
            if (affectsResolved(key, record)) {
              warn('Ignored the import map rule for "' + key + '": a module was already resolved with it.');
              delete rules[key];
            }
          });
        }
      });
      var existing = null;
      importMap.scopes.forEach(function (scope) { if (scope[0] === prefix) existing = scope; });
      if (existing) existing[1] = mergeInto(existing[1], rules);
      else importMap.scopes = sortedEntries(importMap.scopes.reduce(function (object, scope) {
        object[scope[0]] = scope[1];
        return object;
      }, (function () { var o = create(null); o[prefix] = sortedEntries(rules); return o; })()));
    });
    var imports = added.imports;
    resolved.forEach(function (record) {
      Object.keys(imports).forEach(function (key) {
        if (affectsResolved(key, record)) {
          warn('Ignored the import map rule for "' + key + '": a module was already resolved with it.');
          delete imports[key];
        }
      });
    });
    importMap.imports = mergeInto(importMap.imports, imports);
  }

  // --- module records ---
  function newRecord(url) {
    var record = {url: url, state: 'fetching', waiters: [], fn: null, meta: null, parseError: null,
      requested: null, bindings: create(null), target: null, namespace: null, locals: null, generator: null,
      status: 'new', evaluationError: undefined, hasError: false, dfsIndex: 0, dfsAncestorIndex: 0, cycleRoot: null,
      asyncEvaluation: 0, asyncParents: [], pendingAsync: 0, capability: null, prelude: null};
    map.set(url, record);
    return record;
  }
  function compiled(record, text) {
    var result = native.compileModule(text, record.url);
    if (result[0] === null) {
      record.parseError = syntaxErrorAt(result[1], record.url, result[2], result[3]);
    } else {
      record.fn = result[0];
      record.meta = JSON.parse(result[1]);
      try {
        record.requestURLs = record.meta.requests.map(function (specifier) { return resolveSpecifier(specifier, record.url); });
      } catch (error) {
        record.parseError = error;
      }
    }
    record.state = 'fetched';
  }
  function syntaxErrorAt(message, url, line, column) {
    var error = new SyntaxError(message);
    defineProperty(error, 'sourceURL', {value: url, configurable: true});
    defineProperty(error, 'line', {value: line, configurable: true});
    defineProperty(error, 'column', {value: column, configurable: true});
    return error;
  }
  function settle(record) {
    var waiters = record.waiters;
    record.waiters = [];
    waiters.forEach(function (waiter) { waiter(record); });
  }
  // One module by URL, fetched once per document; `then(record)`, whose state
  // is "failed" when the fetch failed.
  function fetchOne(url, then) {
    var record = map.get(url);
    if (record) {
      if (record.state === 'fetching') record.waiters.push(then);
      else then(record);
      return;
    }
    record = newRecord(url);
    record.waiters.push(then);
    var id = nextRequest++;
    requests.set(id, record);
    native.fetchModule(url, id);
  }
  function inlineRecord(text, base) {
    // An inline module is in no map: each is its own instance.
    var record = {url: base, state: 'fetching', waiters: [], bindings: create(null), status: 'new', asyncParents: [],
                  evaluationError: undefined, hasError: false, fn: null, meta: null, parseError: null};
    compiled(record, text);
    return record;
  }

  // The whole graph below `root`: `done({failed})` or `done({error})` or `done({})`.
  function fetchGraph(root, done) {
    var pending = 1;
    var failed = false;
    var seen = new Set();
    function release() {
      if (--pending === 0) finished();
    }
    function visit(record) {
      if (record.state === 'failed') failed = true;
      if (record.state !== 'fetched' || record.parseError || seen.has(record)) return;
      seen.add(record);
      record.requestURLs.forEach(function (url) {
        pending++;
        fetchOne(url, function (child) {
          visit(child);
          release();
        });
      });
    }
    function finished() {
      if (failed) { done({failed: true}); return; }
      var error = firstParseError(root, new Set());
      if (error) { done({error: error}); return; }
      try {
        link(root);
      } catch (linkError) {
        done({error: linkError});
        return;
      }
      whenPreludesRan(root, function () { done({}); });
    }
    visit(root);
    release();
  }
  function children(record) {
    if (!record.requested) record.requested = record.requestURLs.map(function (url) { return map.get(url); });
    return record.requested;
  }
  function firstParseError(record, seen) {
    if (seen.has(record)) return null;
    seen.add(record);
    if (record.parseError) return record.parseError;
    var list = children(record);
    for (var i = 0; i < list.length; i++) {
      var error = firstParseError(list[i], seen);
      if (error) return error;
    }
    return null;
  }

  // --- linking ---
  function moduleHandle(record) {
    var handle = create(null);
    handle.e = function (getters) { record.locals = getters; };
    handle.n = function (f) { defineProperty(f, 'name', {value: 'default', configurable: true}); };
    handle.i = function (specifier) { return dynamicImport(specifier, record.url); };
    handle.g = global;
    var meta = null;
    defineProperty(handle, 'm', {get: function () {
      if (meta) return meta;
      meta = create(null);
      meta.url = record.url;
      meta.resolve = services.nativeFn(function resolve(specifier) {
        return resolveSpecifier(String(specifier), record.url);
      }, 'resolve');
      return meta;
    }});
    return handle;
  }
  var NAMESPACE = {};
  function resolveExport(record, name, seen) {
    for (var i = 0; i < seen.length; i++) {
      if (seen[i].record === record && seen[i].name === name) return null;
    }
    seen.push({record: record, name: name});
    var meta = record.meta;
    if (meta.locals.indexOf(name) >= 0) return {record: record, name: name};
    for (i = 0; i < meta.indirect.length; i++) {
      var entry = meta.indirect[i];
      if (entry[0] !== name) continue;
      var imported = children(record)[entry[1]];
      if (entry[2] === '*') return {record: imported, name: NAMESPACE};
      return resolveExport(imported, entry[2], seen);
    }
    if (name === 'default') return null;
    var found = null;
    for (i = 0; i < meta.stars.length; i++) {
      var resolution = resolveExport(children(record)[meta.stars[i]], name, seen);
      if (resolution === 'ambiguous') return 'ambiguous';
      if (resolution === null) continue;
      if (found === null) found = resolution;
      else if (found.record !== resolution.record || found.name !== resolution.name) return 'ambiguous';
    }
    return found;
  }
  function exportedNames(record, seen) {
    if (seen.has(record)) return [];
    seen.add(record);
    var names = record.meta.locals.concat(record.meta.indirect.map(function (entry) { return entry[0]; }));
    record.meta.stars.forEach(function (index) {
      exportedNames(children(record)[index], seen).forEach(function (name) {
        if (name !== 'default' && names.indexOf(name) < 0) names.push(name);
      });
    });
    return names;
  }
  function getterOf(resolution) {
    if (resolution.name === NAMESPACE) return function () { return namespaceOf(resolution.record); };
    var locals = resolution.record.locals;
    return locals[resolution.name];
  }
  function targetOf(record) {
    if (!record.target) {
      record.target = create(null);
      defineProperty(record.target, Symbol.toStringTag, {value: 'Module'});
    }
    return record.target;
  }
  // The module namespace object: its exports' current values, read-only,
  // in code-unit order, as the language has it.
  function namespaceOf(record) {
    if (record.namespace) return record.namespace;
    var target = targetOf(record);
    var bindings = record.bindings;
    function exported(key) { return typeof key === 'string' && key in bindings; }
    record.namespace = new Proxy(target, {
      get: function (t, key) { return typeof key === 'symbol' ? t[key] : exported(key) ? bindings[key] : undefined; },
      set: function () { return false; },
      has: function (t, key) { return typeof key === 'symbol' ? key in t : exported(key); },
      deleteProperty: function (t, key) { return typeof key === 'symbol' ? !(key in t) : !exported(key); },
      defineProperty: function () { return false; },
      getOwnPropertyDescriptor: function (t, key) {
        if (typeof key === 'symbol') return Reflect.getOwnPropertyDescriptor(t, key);
        if (!exported(key)) return undefined;
        return {value: bindings[key], writable: true, enumerable: true, configurable: false};
      },
      ownKeys: function (t) { return Reflect.ownKeys(t); },
      getPrototypeOf: function () { return null; },
      setPrototypeOf: function (t, proto) { return proto === null; },
      isExtensible: function () { return false; },
      preventExtensions: function () { return true; }
    });
    return record.namespace;
  }
  function link(root) {
    var batch = [];
    var inBatch = new Set();
    (function collect(record) {
      if (record.status !== 'new' || inBatch.has(record)) return;
      inBatch.add(record);
      batch.push(record);
      children(record).forEach(collect);
    })(root);
    if (!batch.length) return;
    // An import of a name no module exports fails the link before anything is made.
    batch.forEach(function (record) {
      record.meta.named.forEach(function (entry) {
        var resolution = resolveExport(children(record)[entry[0]], entry[1], []);
        var specifier = JSON.stringify(record.meta.requests[entry[0]]).slice(1, -1);
        if (resolution === null) {
          throw syntaxErrorAt("The requested module '" + specifier + "' does not provide an export named '" +
                              entry[1] + "'", record.url, 1, 1);
        }
        if (resolution === 'ambiguous') {
          throw syntaxErrorAt("The requested module '" + specifier + "' contains conflicting star exports for name '" +
                              entry[1] + "'", record.url, 1, 1);
        }
      });
      record.meta.indirect.forEach(function (entry) {
        if (entry[2] !== '*' && resolveExport(record, entry[0], []) === null) {
          throw syntaxErrorAt("The requested module '" + record.meta.requests[entry[1]] +
                              "' does not provide an export named '" + entry[2] + "'", record.url, 1, 1);
        }
      });
    });
    batch.forEach(function (record) {
      var values = [moduleHandle(record)];
      record.meta.slots.forEach(function (slot) {
        var imported = children(record)[slot[0]];
        values.push(slot[1] === 'n' ? namespaceOf(imported) : imported.bindings);
      });
      record.generator = apply(record.fn, undefined, values);
      record.fn = null;
      var step = record.generator.next();
      // A module with top-level await is an async generator: its body may
      // start only once its first step has finished.
      if (record.meta.async) record.prelude = step;
      record.status = 'linked';
    });
    batch.forEach(function (record) {
      var names = exportedNames(record, new Set()).filter(function (name) {
        var resolution = resolveExport(record, name, []);
        return resolution !== null && resolution !== 'ambiguous';
      }).sort();
      var target = targetOf(record);
      names.forEach(function (name) {
        defineProperty(record.bindings, name, {get: getterOf(resolveExport(record, name, [])), enumerable: true});
        defineProperty(target, name, {value: undefined, writable: true, enumerable: true});
      });
      Object.preventExtensions(target);
      Object.preventExtensions(record.bindings);
    });
  }
  function whenPreludesRan(root, then) {
    var waiting = [];
    (function collect(record, seen) {
      if (seen.has(record)) return;
      seen.add(record);
      if (record.prelude) waiting.push(record.prelude);
      children(record).forEach(function (child) { collect(child, seen); });
    })(root, new Set());
    if (!waiting.length) { then(); return; }
    Promise_.all(waiting).then(function () {
      (function clear(record, seen) {
        if (seen.has(record)) return;
        seen.add(record);
        record.prelude = null;
        children(record).forEach(function (child) { clear(child, seen); });
      })(root, new Set());
      then();
    });
  }

  // --- evaluation (cycles and top-level await as the language has them) ---
  function capability() {
    var made = {};
    made.promise = new Promise_(function (resolve, reject) { made.resolve = resolve; made.reject = reject; });
    return made;
  }
  function evaluate(record) {
    if (record.status === 'evaluating-async' || record.status === 'evaluated') record = record.cycleRoot || record;
    if (record.capability) return record.capability.promise;
    var stack = [];
    var made = capability();
    record.capability = made;
    try {
      innerEvaluation(record, stack, 0);
      if (!record.asyncEvaluation) made.resolve(undefined);
    } catch (error) {
      stack.forEach(function (m) {
        m.status = 'evaluated';
        m.hasError = true;
        m.evaluationError = error;
      });
      made.reject(error);
    }
    return made.promise;
  }
  function innerEvaluation(record, stack, index) {
    if (record.status === 'evaluating-async' || record.status === 'evaluated') {
      if (record.hasError) throw record.evaluationError;
      return index;
    }
    if (record.status === 'evaluating') return index;
    record.status = 'evaluating';
    record.dfsIndex = record.dfsAncestorIndex = index;
    record.pendingAsync = 0;
    index++;
    stack.push(record);
    children(record).forEach(function (required) {
      index = innerEvaluation(required, stack, index);
      if (required.status === 'evaluating') {
        record.dfsAncestorIndex = Math.min(record.dfsAncestorIndex, required.dfsAncestorIndex);
      } else {
        required = required.cycleRoot;
        if (required.hasError) throw required.evaluationError;
      }
      if (required.asyncEvaluation) {
        record.pendingAsync++;
        required.asyncParents.push(record);
      }
    });
    if (record.pendingAsync > 0 || record.meta.async) {
      record.asyncEvaluation = asyncOrder++;
      if (record.pendingAsync === 0) executeAsync(record);
    } else {
      record.generator.next();
      record.generator = null;
    }
    if (record.dfsAncestorIndex === record.dfsIndex) {
      var done;
      do {
        done = stack.pop();
        done.status = done.asyncEvaluation ? 'evaluating-async' : 'evaluated';
        done.cycleRoot = record;
      } while (done !== record);
    }
    return index;
  }
  function executeAsync(record) {
    var generator = record.generator;
    record.generator = null;
    generator.next().then(function () { asyncFulfilled(record); }, function (error) { asyncRejected(record, error); });
  }
  function gatherAncestors(record, list) {
    record.asyncParents.forEach(function (parent) {
      if (list.indexOf(parent) >= 0 || parent.cycleRoot.hasError) return;
      parent.pendingAsync--;
      if (parent.pendingAsync === 0) {
        list.push(parent);
        if (!parent.meta.async) gatherAncestors(parent, list);
      }
    });
  }
  function asyncFulfilled(record) {
    if (record.status === 'evaluated') return;
    record.asyncEvaluation = 0;
    record.status = 'evaluated';
    if (record.capability) record.capability.resolve(undefined);
    var list = [];
    gatherAncestors(record, list);
    list.sort(function (a, b) { return a.asyncEvaluation - b.asyncEvaluation; });
    list.forEach(function (parent) {
      if (parent.status === 'evaluated') return;
      if (parent.meta.async) { executeAsync(parent); return; }
      try {
        parent.generator.next();
        parent.generator = null;
      } catch (error) {
        asyncRejected(parent, error);
        return;
      }
      parent.asyncEvaluation = 0;
      parent.status = 'evaluated';
      if (parent.capability) parent.capability.resolve(undefined);
    });
  }
  function asyncRejected(record, error) {
    if (record.status === 'evaluated') return;
    record.hasError = true;
    record.evaluationError = error;
    record.status = 'evaluated';
    record.asyncParents.forEach(function (parent) { asyncRejected(parent, error); });
    if (record.capability) record.capability.reject(error);
  }

  // --- import() ---
  function dynamicImport(specifier, base) {
    return new Promise_(function (resolve, reject) {
      var url;
      try {
        url = resolveSpecifier(String(specifier), base);
      } catch (error) {
        reject(error);
        return;
      }
      fetchOne(url, function (record) {
        if (record.state === 'failed') {
          reject(new TypeError('Failed to fetch dynamically imported module: ' + url));
          return;
        }
        fetchGraph(record, function (result) {
          if (result.failed) { reject(new TypeError('Failed to fetch dynamically imported module: ' + url)); return; }
          if (result.error) { reject(result.error); return; }
          evaluate(record).then(function () { resolve(namespaceOf(record)); }, reject);
        });
      });
    });
  }

  // --- script elements ---
  function report(error) {
    services.reportErrorAt(error, error && error.sourceURL, error && error.line, error && error.column);
  }

  // What the web view asks.
  return {
    // A module script element's graph: its own URL (external) or its text
    // (inline, with the document's base URL). The web view hears when it is
    // ready and then asks to run it.
    prepare: function (id, url, text, base) {
      var graph = {ready: false, result: null, record: null};
      scripts.set(id, graph);
      function ready(result) {
        graph.ready = true;
        graph.result = result;
        native.moduleScriptReady(id);
      }
      if (text !== null) {
        graph.record = inlineRecord(text, base);
        fetchGraph(graph.record, ready);
        return;
      }
      fetchOne(url, function (record) {
        graph.record = record;
        if (record.state === 'failed') ready({failed: true});
        else fetchGraph(record, ready);
      });
    },
    // Runs a ready script: "error" when it could not be fetched (the web view
    // fires "error" at the element), else "" (errors go to the window).
    run: function (id) {
      var graph = scripts.get(id);
      scripts.delete(id);
      if (!graph || !graph.ready || graph.result.failed) return 'error';
      if (graph.result.error) {
        report(graph.result.error);
        return '';
      }
      evaluate(graph.record).then(undefined, report);
      return '';
    },
    forget: function (id) { scripts.delete(id); },
    // <link rel="modulepreload">: the module alone, into the map.
    preload: function (id, url) {
      fetchOne(url, function (record) { native.modulePreloaded(id, record.state !== 'failed'); });
    },
    importMap: function (text, base) {
      try {
        mergeImportMap(parseImportMap(text, base));
      } catch (error) {
        services.reportError(error);
      }
    },
    arrived: function (id, text) {
      var record = requests.get(id);
      requests.delete(id);
      if (!record) return;
      compiled(record, text);
      settle(record);
    },
    failed: function (id) {
      var record = requests.get(id);
      requests.delete(id);
      if (!record) return;
      record.state = 'failed';
      settle(record);
    },
    // import() of classic scripts and handlers, relative to their base URL.
    importFrom: dynamicImport
  };
};
