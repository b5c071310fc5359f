// The sample's page-side library for the native API.
//
//   kestrane.call(method, parameters, {success, failure, recurring})
//   kestrane.ping(function (result) { ... })        result.message is "pong"
//   kestrane.on(eventName, listener)                 "jsCoreBridgeUsable", "webSocketClosed"
//   kestrane.callWhenFree(method, parameters, {success, failure})
//                                                    as call, sent again while the screen is
//                                                    between two layers
//
// Messages go over __JSCoreBridgeImpl.send when the page has the bridge (it is
// installed once the page has loaded), else over a WebSocket to the runtime's
// server: the port comes from http://websocket-port.localhost/, and the socket
// first binds itself to this page with "mapWebSocketConnectionToContext".
// Answers ({"callback": name, "parameters": {...}}) come back through
// kestrane.nativeBridge.message_handler and go to the functions given.
(function (global) {
  'use strict';
  if (global.kestrane && global.kestrane.call) return;

  var PORT_QUERY_URL = 'http://websocket-port.localhost/';
  // Outstanding callbacks by name, and the names of each call: an answer finds
  // its own and ends its call without looking at the others.
  var callbacks = new Map();
  var calls = new Map();
  var nextCall = 1;
  var listeners = {};
  var socket = null;
  var connecting = false;
  var waiting = [];

  function log(text) { if (global.console) global.console.log('kestrane: ' + text); }

  function bridge() {
    var impl = global.__JSCoreBridgeImpl;
    return impl && typeof impl.send === 'function' ? impl : null;
  }

  function context(parameters) {
    var copy = {};
    for (var key in parameters || {}) copy[key] = parameters[key];
    if (copy.udid === undefined && global.NV_WEBVIEW_UDID !== undefined) copy.udid = global.NV_WEBVIEW_UDID;
    return copy;
  }

  function connect() {
    if (connecting || socket) return;
    connecting = true;
    var query = new XMLHttpRequest();
    query.open('GET', PORT_QUERY_URL, true);
    query.onload = function () {
      var port = String(query.responseText).trim();
      if (query.status !== 200 || !/^\d+$/.test(port)) {
        connecting = false;
        log('no WebSocket port (status ' + query.status + ')');
        return;
      }
      open(port);
    };
    query.onerror = function () {
      connecting = false;
      log('the port query failed');
    };
    query.send();
  }

  function open(port) {
    var ws = new WebSocket('ws://127.0.0.1:' + port + '/');
    ws.onopen = function () {
      socket = ws;
      connecting = false;
      ws.send(JSON.stringify({method: 'mapWebSocketConnectionToContext',
                              parameters: {udid: global.NV_WEBVIEW_UDID}}));
      var queued = waiting;
      waiting = [];
      queued.forEach(function (text) { ws.send(text); });
    };
    ws.onmessage = function (event) { kestrane.nativeBridge.message_handler(event.data); };
    ws.onclose = function () {
      if (socket === ws) socket = null;
      connecting = false;
      // What was sent on a socket the runtime had already closed is gone: a
      // page that cares sends it again once this has fired.
      kestrane.fireKestraneEvent('webSocketClosed');
    };
    ws.onerror = function () { log('the WebSocket failed'); };
  }

  function send(message) {
    var impl = bridge();
    if (impl) {
      impl.send(message);
      return;
    }
    var text = JSON.stringify(message);
    if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(text);
    } else {
      waiting.push(text);
      connect();
    }
  }

  var kestrane = {
    call: function (method, parameters, handlers) {
      var message = {method: method, parameters: context(parameters)};
      handlers = handlers || {};
      var id = 'kestrane' + (nextCall++);
      var names = {};
      var given = [];
      ['success', 'failure', 'recurring'].forEach(function (kind) {
        if (typeof handlers[kind] !== 'function') return;
        names[kind] = id + '_' + kind;
        callbacks.set(names[kind], {fn: handlers[kind], kind: kind, call: id});
        given.push(names[kind]);
      });
      if (given.length) {
        message.callbacks = names;
        calls.set(id, given);
      }
      send(message);
    },

    // A layer method is refused while its screen is still between two layers
    // (a push that has just started, say): ask again a little later.
    callWhenFree: function (method, parameters, handlers, attempts) {
      handlers = handlers || {};
      attempts = attempts === undefined ? 40 : attempts;
      kestrane.call(method, parameters, {
        success: handlers.success,
        failure: function (result) {
          var busy = / while another transition is in progress$/.test(result.errorDescription || '');
          if (busy && attempts > 1) {
            setTimeout(function () { kestrane.callWhenFree(method, parameters, handlers, attempts - 1); }, 50);
          } else if (handlers.failure) {
            handlers.failure(result);
          }
        }
      });
    },

    ping: function (success) {
      kestrane.call('ping', {}, {success: success});
    },

    log: function (text) {
      send({method: 'log', parameters: context({text: String(text)})});
    },

    on: function (name, listener) {
      (listeners[name] || (listeners[name] = [])).push(listener);
    },

    fireKestraneEvent: function (name, data) {
      (listeners[name] || []).slice().forEach(function (listener) { listener(data); });
    },

    nativeBridge: {
      message_handler: function (message) {
        if (typeof message === 'string') {
          try { message = JSON.parse(message); } catch (e) { return; }
        }
        if (!message || typeof message.callback !== 'string') return;
        var entry = callbacks.get(message.callback);
        if (!entry) return;
        // Success and failure end a call; recurring answers keep coming.
        if (entry.kind !== 'recurring') {
          var names = calls.get(entry.call) || [];
          var left = names.filter(function (name) {
            if (callbacks.get(name).kind === 'recurring') return true;
            callbacks.delete(name);
            return false;
          });
          if (left.length) calls.set(entry.call, left); else calls.delete(entry.call);
        }
        entry.fn(message.parameters || {});
      }
    }
  };
  global.kestrane = kestrane;
})(this);
