// What every feature page of the older flow shares: the bridge to the native
// side and the page's lines.
//
// A page calls a native method by navigating to the reserved bridge host: the
// path is the method's name, the query its parameters, percent-encoded. The
// native side never loads such a navigation; it answers by calling back the
// JavaScript texts the page registered for its events. A browser acts only on
// the last of several location changes made in one turn, so calls go out
// from a queue, one per turn, in the order they were made. (This runtime's
// own web view asks each change in order on the next turn, so it would lose
// none, but pages should not depend on that.)
var OlderBridge = (function () {
  var HOST = 'bridge.kestrane.invalid';
  var queue = [];
  var sending = false;

  function query(parameters) {
    var pairs = [];
    for (var name in parameters) {
      if (parameters.hasOwnProperty(name) && parameters[name] !== undefined && parameters[name] !== null) {
        pairs.push(encodeURIComponent(name) + '=' + encodeURIComponent(String(parameters[name])));
      }
    }
    return pairs.length ? '?' + pairs.join('&') : '';
  }

  function sendNext() {
    if (!queue.length) {
      sending = false;
      return;
    }
    window.location.href = queue.shift();
    setTimeout(sendNext, 0);
  }

  function send(target) {
    queue.push(target);
    if (!sending) {
      sending = true;
      setTimeout(sendNext, 0);
    }
  }

  return {
    // Calls the native method `method` with texts by name.
    call: function (method, parameters) {
      send('http://' + HOST + '/' + method + query(parameters || {}));
    },
    // Has `callback` evaluated whenever the native side sends `event`. Events
    // sent with arguments call it as callback(arguments); events sent without
    // evaluate it as it stands, so give those a whole call: 'Page.focused()'.
    listen: function (event, callback) {
      this.call('addEventListener', {event: event, callback: callback});
    },
    // Opens another page once the calls made before have gone out.
    open: function (href) {
      send(href);
    }
  };
})();

// The page's lines, "label: text", in the order they were first shown. The
// web view has no document tree to write into: they go to window.status,
// which it shows under the page's title.
var OlderPage = (function () {
  var labels = [];
  var texts = {};
  return {
    show: function (label, text) {
      if (!texts.hasOwnProperty(label)) labels.push(label);
      texts[label] = String(text);
      window.status = labels.map(function (name) { return name + ': ' + texts[name]; }).join('\n');
    }
  };
})();
