// fetch with Headers, Request and Response. A fetch is one load through the
// web view (the same as XMLHttpRequest's: the application's URL protocols,
// file URLs for file pages, the document's URL and user agent), its whole
// body read before the promise settles. An AbortSignal of the page ends it.
// Built the first time the page names one of them.
'use strict';

module.exports = function install(services) {
  var native = services.native;
  var lazy = services.lazy;
  var nativeFn = services.nativeFn;
  var bodies = services.bodies;
  var defineProperty = Object.defineProperty;
  var apply = Reflect.apply;
  var objectKeys = Object.keys;
  var isArray = Array.isArray;
  var PagePromise = Promise;
  var PageUint8Array = Uint8Array;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var stringReplace = String.prototype.replace;
  var toLowerCase = String.prototype.toLowerCase;
  var toUpperCase = String.prototype.toUpperCase;
  var iterator = Symbol.iterator;
  var toStringTag = Symbol.toStringTag;
  var arrayValues = Array.prototype.values;

  // Each object's own state, kept where the byte APIs keep theirs.
  var stateOf = bodies.stateOf;
  var peek = bodies.peek;
  var keep = bodies.keep;
  function lower(text) { return apply(toLowerCase, text, []); }

  var TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
  var FORBIDDEN = ['accept-charset', 'accept-encoding', 'access-control-request-headers',
    'access-control-request-method', 'connection', 'content-length', 'cookie', 'cookie2', 'date', 'dnt',
    'expect', 'host', 'keep-alive', 'origin', 'referer', 'set-cookie', 'te', 'trailer', 'transfer-encoding',
    'upgrade', 'via'];
  var NULL_BODY_STATUS = [101, 103, 204, 205, 304];
  var REDIRECT_STATUS = [301, 302, 303, 307, 308];

  var made = null;
  function build() {
    if (made) return made;
    function method(proto, name, f) { services.value(proto, name, nativeFn(f, name)); }
    function getter(proto, name, get) { services.accessor(proto, name, get); }
    function tag(ctor, name) { defineProperty(ctor.prototype, toStringTag, {value: name, configurable: true}); }
    function newOnly(target, name) {
      if (target === undefined) {
        throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator, this DOM object " +
                            'constructor cannot be called as a function.');
      }
    }

    // --- Headers ---
    function normalizeValue(value) { return apply(stringReplace, '' + value, [/^[\t\n\r ]+|[\t\n\r ]+$/g, '']); }
    function checked(name, value, what) {
      name = '' + name;
      if (!TOKEN.test(name)) throw new TypeError("Failed to execute '" + what + "' on 'Headers': Invalid name");
      value = normalizeValue(value);
      if (/[\0\r\n]/.test(value)) throw new TypeError("Failed to execute '" + what + "' on 'Headers': Invalid value");
      return [name, value];
    }
    function writable(state, name, what) {
      if (state.guard === 'immutable') throw new TypeError("Failed to execute '" + what + "' on 'Headers': Headers are immutable");
      var key = lower(name);
      return !(state.guard === 'request' && (FORBIDDEN.indexOf(key) >= 0 || key.indexOf('proxy-') === 0 || key.indexOf('sec-') === 0));
    }
    function appendHeader(state, name, value, what) {
      var pair = checked(name, value, what || 'append');
      if (!writable(state, pair[0], what || 'append')) return;
      state.list.push([lower(pair[0]), pair[1]]);
    }
    function fillHeaders(state, init) {
      if (init === undefined || init === null) {
        if (init === null) throw new TypeError("Failed to construct 'Headers': The provided value is not of type '(record<ByteString, ByteString> or sequence<sequence<ByteString>>)'.");
        return;
      }
      var other = peek(init, 'headers');
      if (other) {
        other.list.forEach(function (pair) { appendHeader(state, pair[0], pair[1]); });
        return;
      }
      if (typeof init !== 'object' && typeof init !== 'function') {
        throw new TypeError("Failed to construct 'Headers': The provided value is not of type '(record<ByteString, ByteString> or sequence<sequence<ByteString>>)'.");
      }
      if (typeof init[iterator] === 'function') {
        for (var pair of init) {
          var list = isArray(pair) ? pair : Array.from(pair);
          if (list.length !== 2) throw new TypeError("Failed to construct 'Headers': Invalid value");
          appendHeader(state, list[0], list[1]);
        }
        return;
      }
      objectKeys(init).forEach(function (name) { appendHeader(state, name, init[name]); });
    }
    function combined(state, name) {
      var values = [];
      state.list.forEach(function (pair) { if (pair[0] === name) values.push(pair[1]); });
      return values.length ? values.join(', ') : null;
    }
    // Sorted by name, values of one name joined (Set-Cookie apart), as browsers iterate.
    function sortedPairs(state) {
      var names = [];
      state.list.forEach(function (pair) { if (names.indexOf(pair[0]) < 0) names.push(pair[0]); });
      names.sort();
      var out = [];
      names.forEach(function (name) {
        if (name === 'set-cookie') {
          state.list.forEach(function (pair) { if (pair[0] === name) out.push([name, pair[1]]); });
        } else {
          out.push([name, combined(state, name)]);
        }
      });
      return out;
    }
    function makeHeaders(object, guard, init) {
      var state = {headers: true, guard: 'none', list: []};
      keep(object, state);
      fillHeaders(state, init);
      state.guard = guard;
      return object;
    }
    var Headers = nativeFn(function Headers(init) {
      newOnly(new.target, 'Headers');
      return makeHeaders(this, 'none', init);
    }, 'Headers');
    tag(Headers, 'Headers');
    function headersOf(object) { return stateOf(object, 'headers'); }
    method(Headers.prototype, 'append', function append(name, value) {
      appendHeader(headersOf(this), name, value, 'append');
    });
    method(Headers.prototype, 'set', function set(name, value) {
      var state = headersOf(this);
      var pair = checked(name, value, 'set');
      if (!writable(state, pair[0], 'set')) return;
      var key = lower(pair[0]);
      var at = -1;
      state.list = state.list.filter(function (entry, index) {
        if (entry[0] !== key) return true;
        if (at < 0) { at = index; return true; }
        return false;
      });
      if (at < 0) state.list.push([key, pair[1]]);
      else state.list[at] = [key, pair[1]];
    });
    method(Headers.prototype, 'get', function get(name) {
      var state = headersOf(this);
      name = '' + name;
      if (!TOKEN.test(name)) throw new TypeError("Failed to execute 'get' on 'Headers': Invalid name");
      return combined(state, lower(name));
    });
    method(Headers.prototype, 'getSetCookie', function getSetCookie() {
      return headersOf(this).list.filter(function (pair) { return pair[0] === 'set-cookie'; })
                                 .map(function (pair) { return pair[1]; });
    });
    method(Headers.prototype, 'has', function has(name) {
      var state = headersOf(this);
      name = '' + name;
      if (!TOKEN.test(name)) throw new TypeError("Failed to execute 'has' on 'Headers': Invalid name");
      return combined(state, lower(name)) !== null;
    });
    method(Headers.prototype, 'delete', function delete_(name) {
      var state = headersOf(this);
      name = '' + name;
      if (!TOKEN.test(name)) throw new TypeError("Failed to execute 'delete' on 'Headers': Invalid name");
      if (!writable(state, name, 'delete')) return;
      var key = lower(name);
      state.list = state.list.filter(function (pair) { return pair[0] !== key; });
    });
    defineProperty(Headers.prototype.delete, 'name', {value: 'delete'});
    method(Headers.prototype, 'entries', function entries() { return apply(arrayValues, sortedPairs(headersOf(this)), []); });
    method(Headers.prototype, 'keys', function keys() {
      return apply(arrayValues, sortedPairs(headersOf(this)).map(function (pair) { return pair[0]; }), []);
    });
    method(Headers.prototype, 'values', function values() {
      return apply(arrayValues, sortedPairs(headersOf(this)).map(function (pair) { return pair[1]; }), []);
    });
    method(Headers.prototype, 'forEach', function forEach(callback, thisArg) {
      if (typeof callback !== 'function') {
        throw new TypeError("Failed to execute 'forEach' on 'Headers': The callback provided as parameter 1 is not a function.");
      }
      var pairs = sortedPairs(headersOf(this));
      for (var i = 0; i < pairs.length; i++) apply(callback, thisArg, [pairs[i][1], pairs[i][0], this]);
    });
    defineProperty(Headers.prototype, iterator, {value: Headers.prototype.entries, writable: true, configurable: true});

    // --- bodies ---
    var extract = bodies.extract;
    // The body methods of Request and Response.
    function consume(object, kind, what, read) {
      var state = peek(object, kind);
      if (!state) return PagePromise.reject(new TypeError('Illegal invocation'));
      var name = kind === 'request' ? 'Request' : 'Response';
      if (state.bodyUsed) {
        return PagePromise.reject(new TypeError("Failed to execute '" + what + "' on '" + name + "': body stream already read"));
      }
      var bytes = state.body || new PageUint8Array(0);
      if (state.body) state.bodyUsed = true;
      return new PagePromise(function (resolve) { resolve(read(bytes, state)); });
    }
    function bodyMethods(proto, kind) {
      getter(proto, 'bodyUsed', function () { return stateOf(this, kind).bodyUsed; });
      // Bodies arrive whole: there is no stream to read piece by piece.
      getter(proto, 'body', function () { stateOf(this, kind); return null; });
      method(proto, 'text', function text() { return consume(this, kind, 'text', bodies.decode); });
      method(proto, 'json', function json() {
        return consume(this, kind, 'json', function (bytes) { return parse(bodies.decode(bytes)); });
      });
      method(proto, 'arrayBuffer', function arrayBuffer() {
        return consume(this, kind, 'arrayBuffer', function (bytes) { return bytes.slice(0).buffer; });
      });
      method(proto, 'blob', function blob() {
        return consume(this, kind, 'blob', function (bytes, state) {
          return bodies.blob(bytes.slice(0), combined(stateOf(state.headers, 'headers'), 'content-type') || '');
        });
      });
      method(proto, 'formData', function formData() {
        return consume(this, kind, 'formData', function (bytes, state) {
          var type = lower(combined(stateOf(state.headers, 'headers'), 'content-type') || '');
          if (type.indexOf('application/x-www-form-urlencoded') === 0) return bodies.formData(bodies.decode(bytes));
          throw new TypeError('Could not parse content as FormData.');
        });
      });
    }

    // --- Request ---
    function requestFrom(object, input, init) {
      var source = peek(input, 'request');
      var state = {request: true, url: '', method: 'GET', headers: null, body: null, bodyUsed: false,
                   signal: null, mode: 'cors', credentials: 'same-origin', cache: 'default', redirect: 'follow',
                   referrer: 'about:client', referrerPolicy: '', integrity: '', keepalive: false};
      if (source) {
        ['url', 'method', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy', 'integrity',
         'keepalive', 'signal'].forEach(function (key) { state[key] = source[key]; });
        if (source.bodyUsed) throw new TypeError("Failed to construct 'Request': Cannot construct a Request with a Request object that has already been used.");
        state.body = source.body;
      } else {
        var url = native.resolveURL('' + input);
        if (!url) throw new TypeError("Failed to construct 'Request': Failed to parse URL from " + input);
        if (/^[a-z][a-z0-9+.-]*:\/\/[^/?#]*@/i.test(url)) {
          throw new TypeError("Failed to construct 'Request': Request cannot be constructed from a URL that includes credentials: " + input);
        }
        state.url = url;
      }
      init = init === undefined || init === null ? {} : init;
      if (init.method !== undefined) {
        var name = '' + init.method;
        if (!TOKEN.test(name)) throw new TypeError("Failed to construct 'Request': '" + name + "' is not a valid HTTP method.");
        var upper = apply(toUpperCase, name, []);
        if (['CONNECT', 'TRACE', 'TRACK'].indexOf(upper) >= 0) {
          throw new TypeError("Failed to construct 'Request': '" + name + "' HTTP method is unsupported.");
        }
        state.method = ['DELETE', 'GET', 'HEAD', 'OPTIONS', 'POST', 'PUT', 'PATCH'].indexOf(upper) >= 0 ? upper : name;
      }
      ['mode', 'credentials', 'cache', 'redirect', 'referrerPolicy', 'integrity'].forEach(function (key) {
        if (init[key] !== undefined) state[key] = '' + init[key];
      });
      if (init.keepalive !== undefined) state.keepalive = !!init.keepalive;
      if (init.referrer !== undefined) state.referrer = init.referrer === '' ? '' : native.resolveURL('' + init.referrer) || 'about:client';
      if (init.signal !== undefined) {
        if (init.signal !== null && !abortEngine(init.signal)) {
          throw new TypeError("Failed to construct 'Request': member signal is not of type AbortSignal.");
        }
        state.signal = init.signal;
      }
      var headers = makeHeaders(Object.create(Headers.prototype), 'none',
                                init.headers !== undefined ? init.headers : source ? source.headers : undefined);
      stateOf(headers, 'headers').guard = 'request';
      stateOf(headers, 'headers').list = stateOf(headers, 'headers').list.filter(function (pair) {
        return writable({guard: 'request'}, pair[0]);
      });
      state.headers = headers;
      if (init.body !== undefined && init.body !== null) {
        if (state.method === 'GET' || state.method === 'HEAD') {
          throw new TypeError("Failed to construct 'Request': Request with GET/HEAD method cannot have body.");
        }
        var extracted = extract(init.body);
        state.body = extracted[0];
        var headerState = stateOf(headers, 'headers');
        if (extracted[1] && combined(headerState, 'content-type') === null) headerState.list.push(['content-type', extracted[1]]);
      }
      keep(object, state);
      return object;
    }
    var Request = nativeFn(function Request(input) {
      newOnly(new.target, 'Request');
      if (arguments.length < 1) throw new TypeError("Failed to construct 'Request': 1 argument required, but only 0 present.");
      return requestFrom(this, input, arguments[1]);
    }, 'Request');
    tag(Request, 'Request');
    ['url', 'method', 'headers', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy',
     'integrity', 'keepalive'].forEach(function (key) {
      getter(Request.prototype, key, function () { return stateOf(this, 'request')[key]; });
    });
    getter(Request.prototype, 'destination', function () { stateOf(this, 'request'); return ''; });
    getter(Request.prototype, 'signal', function () {
      var state = stateOf(this, 'request');
      // A request made without one has a signal that never aborts.
      if (!state.signal) state.signal = new (services.bindings.iface('AbortController').ctor)().signal;
      return state.signal;
    });
    bodyMethods(Request.prototype, 'request');
    method(Request.prototype, 'clone', function clone() {
      var state = stateOf(this, 'request');
      if (state.bodyUsed) throw new TypeError("Failed to execute 'clone' on 'Request': Request body is already used");
      return requestFrom(Object.create(Request.prototype), this);
    });

    // --- Response ---
    function makeResponse(object, fields, headersInit, guard) {
      var state = {response: true, type: 'default', url: '', redirected: false, status: 200, statusText: '',
                   body: null, bodyUsed: false, headers: null};
      for (var key in fields) state[key] = fields[key];
      state.headers = makeHeaders(Object.create(Headers.prototype), guard || 'response', headersInit);
      keep(object, state);
      return object;
    }
    function responseInit(init, body, what) {
      init = init === undefined || init === null ? {} : init;
      var status = init.status === undefined ? 200 : +init.status;
      if (!(status >= 200 && status <= 599) || status !== Math.trunc(status)) {
        throw new RangeError("Failed to " + what + ": The status provided (" + init.status + ') is outside the range [200, 599].');
      }
      var statusText = init.statusText === undefined ? '' : '' + init.statusText;
      if (/[^\t\x20-\x7E\x80-\xFF]/.test(statusText)) throw new TypeError('Failed to ' + what + ': Invalid statusText');
      var fields = {status: status, statusText: statusText};
      var extracted = null;
      if (body !== undefined && body !== null) {
        if (NULL_BODY_STATUS.indexOf(status) >= 0) {
          throw new TypeError('Failed to ' + what + ': Response with null body status cannot have body');
        }
        extracted = extract(body);
        fields.body = extracted[0];
      }
      return {fields: fields, headers: init.headers, type: extracted && extracted[1]};
    }
    function withType(response, type) {
      var headers = stateOf(stateOf(response, 'response').headers, 'headers');
      if (type && combined(headers, 'content-type') === null) headers.list.push(['content-type', type]);
      return response;
    }
    var Response = nativeFn(function Response(body, init) {
      newOnly(new.target, 'Response');
      var parsed = responseInit(init, body, "construct 'Response'");
      return withType(makeResponse(this, parsed.fields, parsed.headers), parsed.type);
    }, 'Response');
    tag(Response, 'Response');
    ['type', 'url', 'redirected', 'status', 'statusText', 'headers'].forEach(function (key) {
      getter(Response.prototype, key, function () { return stateOf(this, 'response')[key]; });
    });
    getter(Response.prototype, 'ok', function () {
      var status = stateOf(this, 'response').status;
      return status >= 200 && status <= 299;
    });
    bodyMethods(Response.prototype, 'response');
    method(Response.prototype, 'clone', function clone() {
      var state = stateOf(this, 'response');
      if (state.bodyUsed) throw new TypeError("Failed to execute 'clone' on 'Response': Response body is already used");
      var headers = stateOf(state.headers, 'headers');
      return makeResponse(Object.create(Response.prototype), {type: state.type, url: state.url, redirected: state.redirected,
        status: state.status, statusText: state.statusText, body: state.body}, state.headers, headers.guard);
    });
    method(Response, 'error', function error() {
      return makeResponse(Object.create(Response.prototype), {type: 'error', status: 0}, undefined, 'immutable');
    });
    method(Response, 'redirect', function redirect(url, status) {
      var target = native.resolveURL('' + url);
      if (!target) throw new TypeError("Failed to execute 'redirect' on 'Response': Failed to parse URL from " + url);
      status = status === undefined ? 302 : +status;
      if (REDIRECT_STATUS.indexOf(status) < 0) {
        throw new RangeError("Failed to execute 'redirect' on 'Response': Invalid status code");
      }
      return makeResponse(Object.create(Response.prototype), {status: status}, [['location', target]], 'immutable');
    });
    method(Response, 'json', function json(data, init) {
      var text = stringify(data);
      if (text === undefined) throw new TypeError("Failed to execute 'json' on 'Response': The data is not JSON serializable");
      var parsed = responseInit(init, text, "execute 'json' on 'Response'");
      return withType(makeResponse(Object.create(Response.prototype), parsed.fields, parsed.headers), 'application/json');
    });

    // --- fetch ---
    var pending = {};
    function originOf(url) {
      var match = /^([a-z][a-z0-9+.-]*:\/\/[^/?#]*)/i.exec(url);
      return match && !/^file:/i.test(url) ? lower(match[1]) : 'null';
    }
    function deliver(id, status, statusText, headersJSON, body, responseURL, error) {
      var load = pending[id];
      if (!load) return;
      delete pending[id];
      if (error !== undefined) {
        load.reject(new TypeError('Load failed'));
        return;
      }
      var url = apply(stringReplace, responseURL, [/#.*$/, '']);
      var headers = parse(headersJSON).map(function (pair) { return ['' + pair[0], '' + pair[1]]; });
      var response = makeResponse(Object.create(Response.prototype), {
        type: originOf(url) === originOf(native.resolveURL('')) ? 'basic' : 'cors',
        url: url, redirected: url !== apply(stringReplace, load.url, [/#.*$/, '']),
        status: status, statusText: statusText,
        body: load.method === 'HEAD' || NULL_BODY_STATUS.indexOf(status) >= 0 ? null : new PageUint8Array(body)
      }, headers, 'immutable');
      load.resolve(response);
    }
    function fetch(input, init) {
      var count = arguments.length;
      return new PagePromise(function (resolve, reject) {
        if (count < 1) throw new TypeError("Failed to execute 'fetch' on 'Window': 1 argument required, but only 0 present.");
        var request = requestFrom(Object.create(Request.prototype), input, init);
        var state = stateOf(request, 'request');
        var signal = state.signal && abortEngine(state.signal);
        if (signal && signal.aborted) {
          reject(services.wrap(signal.reason));
          return;
        }
        var headers = stateOf(state.headers, 'headers').list.map(function (pair) { return [pair[0], pair[1]]; });
        if (combined(stateOf(state.headers, 'headers'), 'accept') === null) headers.push(['accept', '*/*']);
        if (state.body) state.bodyUsed = true;
        var load = {resolve: resolve, reject: reject, url: state.url, method: state.method};
        var id = native.load(state.method, state.url, stringify(headers), state.body || undefined, deliver);
        pending[id] = load;
        if (signal) {
          signal._addAbortAlgorithm(function () {
            if (pending[id] !== load) return;
            delete pending[id];
            native.cancelLoad(id);
            reject(services.wrap(signal.reason));
          });
        }
      });
    }
    made = {Headers: Headers, Request: Request, Response: Response, fetch: nativeFn(fetch, 'fetch')};
    return made;
  }
  // The engine's signal behind a page's AbortSignal; undefined for anything else.
  function abortEngine(signal) {
    var engine = services.engineOf(signal);
    return engine !== undefined && typeof engine._addAbortAlgorithm === 'function' ? engine : undefined;
  }
  ['Headers', 'Request', 'Response', 'fetch'].forEach(function (name) {
    lazy[name] = function () { return build()[name]; };
  });
};
