// Changes of the viewport and the rotation: "resize" and "orientationchange"
// at the window whether or not the page has used matchMedia or the screen
// (Media.js, which adds its lists' "change" through services.mediaChanged).
'use strict';

module.exports = function viewportChanges(services) {
  var native = services.native;
  var port = services.port;
  function facts() {
    var size = native.viewport();
    return size[0] + 'x' + size[1] + 'x' + size[2] + '@' + native.screen()[2];
  }
  var last = facts();
  services.hooks.viewportMayHaveChanged = function () {
    var now = facts();
    if (now === last) return;
    var turned = now.slice(now.indexOf('@')) !== last.slice(last.indexOf('@'));
    last = now;
    port.fire(services.windowEngine, 'resize', port.newObject());
    if (turned) port.fire(services.windowEngine, 'orientationchange', port.newObject());
    if (services.mediaChanged) services.mediaChanged(turned);
  };
};
