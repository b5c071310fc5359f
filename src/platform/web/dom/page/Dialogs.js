// The window's dialogs and windows: alert, confirm and prompt (shown by the
// web view's user interface while the script waits), open (no new windows:
// "_self" and "_top" navigate this document) and close.
'use strict';

module.exports = function install(services) {
  var global = services.global;
  var native = services.native;
  var fn = services.fn;

  // WebIDL's DOMString: a symbol throws, an object's toString is asked first.
  function text(value, fallback) { return value === undefined ? fallback : `${value}`; }

  fn(global, 'alert', function alert(message) { native.dialog('alert', text(message, ''), ''); });
  fn(global, 'confirm', function confirm(message) { return native.dialog('confirm', text(message, ''), '') !== null; });
  fn(global, 'prompt', function prompt(message, defaultText) {
    return native.dialog('prompt', text(message, ''), text(defaultText, ''));
  });

  // The "noopener" and "noreferrer" features, as the HTML standard tokenizes them.
  function opensWithoutOpener(features) {
    var found = false;
    features.toLowerCase().split(/[\s,]+/).forEach(function (pair) {
      var parts = pair.split('=');
      var name = parts[0];
      var on = parts.length < 2 || parts[1] === '' || parts[1] === 'yes' || parts[1] === 'true' ||
               (/^[-+]?\d/.test(parts[1]) && parseInt(parts[1], 10) !== 0);
      if ((name === 'noopener' || name === 'noreferrer') && on) found = true;
    });
    return found;
  }
  fn(global, 'open', function open(url, target, features) {
    url = text(url, '');
    target = text(target, '');
    features = text(features, '');
    var name = target.toLowerCase();
    if (name === '_self' || name === '_top' || name === '_parent') {
      if (url !== '') native.navigate(url, 'assign');
      return opensWithoutOpener(features) ? null : global;
    }
    // A phone's web view whose user interface makes no windows opens nothing.
    native.noWindow(url, target === '' ? '_blank' : target);
    return null;
  });
  // The window was not opened by a script: as browsers, it stays.
  fn(global, 'close', function close() {
    native.console('warn', 'Scripts may close only the windows that were opened by them.');
  });
};
