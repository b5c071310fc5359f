// The bridge framework's page script. A page includes "/bridge.js"; the runtime
// serves it merged with the plug-ins' own scripts (bridge.merged.js).
//
//   bridge.exec(success, failure, service, action, args)
//       runs `action` of the plug-in `service` on the native side with the
//       array `args`; success or failure is called later with its message.
//   document.addEventListener('deviceready', listener)
//       (or bridge.addEventListener) runs once the framework is ready; a
//       listener added after that runs on the next turn.
(function (global) {
  'use strict';
  if (global.bridge && global.bridge.exec) return;  // included twice

  var native = global.__BridgeNative;
  var document = global.document;
  var callbacks = {};
  var nextCallbackId = 1;
  var listeners = {};
  // Events that stay fired: later listeners run at once (on the next turn).
  var sticky = {deviceready: false};

  function later(task) { global.setTimeout(task, 0); }

  function report(error) {
    if (global.console) global.console.error('bridge: ' + (error && error.stack ? error + '\n' + error.stack : error));
  }

  function call(listener, event) {
    try {
      if (typeof listener === 'function') listener.call(document, event);
      else if (listener && typeof listener.handleEvent === 'function') listener.handleEvent(event);
    } catch (error) {
      report(error);
    }
  }

  function addEventListener(type, listener) {
    if (!listener) return;
    var list = listeners[type] || (listeners[type] = []);
    if (list.indexOf(listener) >= 0) return;
    list.push(listener);
    if (sticky[type]) later(function () { if (list.indexOf(listener) >= 0) call(listener, {type: type}); });
  }

  function removeEventListener(type, listener) {
    var list = listeners[type];
    if (!list) return;
    var at = list.indexOf(listener);
    if (at >= 0) list.splice(at, 1);
  }

  function fireDocumentEvent(type, data) {
    var event = {type: type};
    for (var key in data) event[key] = data[key];
    if (type in sticky) sticky[type] = true;
    (listeners[type] || []).slice().forEach(function (listener) { call(listener, event); });
    // The framework's other events reach the document's own listeners too.
    if (!(type in sticky) && document && domDispatch && typeof global.Event === 'function') {
      var domEvent = new global.Event(type);
      for (var name in data) domEvent[name] = data[name];
      domDispatch.call(document, domEvent);
    }
  }

  var bridge = {
    version: '1.0.0',
    ready: false,

    exec: function (success, failure, service, action, args) {
      var callbackId = String(service) + (nextCallbackId++);
      if (typeof success === 'function' || typeof failure === 'function')
        callbacks[callbackId] = {success: success, failure: failure};
      if (!native) {
        delete callbacks[callbackId];
        if (typeof failure === 'function') later(function () { failure('No native side to run ' + service + '.' + action); });
        return;
      }
      var json;
      try {
        json = JSON.stringify(args === undefined ? [] : args);
      } catch (error) {
        delete callbacks[callbackId];
        throw error;
      }
      native.exec(callbackId, String(service), String(action), json === undefined ? '[]' : json);
    },

    // Called by the native side with each answer.
    callbackFromNative: function (callbackId, isSuccess, status, message, keepCallback) {
      var entry = callbacks[callbackId];
      if (!entry) return;
      if (!keepCallback) delete callbacks[callbackId];
      var fn = isSuccess ? entry.success : entry.failure;
      if (typeof fn === 'function') {
        try {
          fn(message, status);
        } catch (error) {
          report(error);
        }
      }
    },

    addEventListener: addEventListener,
    removeEventListener: removeEventListener,
    fireDocumentEvent: fireDocumentEvent
  };
  global.bridge = bridge;

  // The framework's own events go to listeners added on the document, which
  // hear "deviceready" even when they come after it.
  var domAdd = document && document.addEventListener;
  var domRemove = document && document.removeEventListener;
  var domDispatch = document && document.dispatchEvent;
  if (document) {
    document.addEventListener = function (type, listener, options) {
      if (type in sticky || typeof domAdd !== 'function') addEventListener(type, listener);
      else domAdd.call(document, type, listener, options);
    };
    document.removeEventListener = function (type, listener, options) {
      if (type in sticky || typeof domRemove !== 'function') removeEventListener(type, listener);
      else domRemove.call(document, type, listener, options);
    };
  }

  if (native) {
    // On the next turn, so that listeners the page adds after including the
    // script hear it too.
    later(function () {
      bridge.ready = true;
      fireDocumentEvent('deviceready');
    });
  } else if (global.console) {
    global.console.warn('bridge: no native side; deviceready will not fire');
  }
})(this);
