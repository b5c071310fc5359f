// The loads of the document's images (see the engine's Images.js), and
// decode(): a promise of the page's that settles when the image has come.
'use strict';

module.exports = function install(services) {
  var native = services.native;
  var apply = Reflect.apply;
  var PagePromise = Promise;
  var PageWeakMap = WeakMap;
  var weakGet = WeakMap.prototype.get;
  var weakSet = WeakMap.prototype.set;
  var weakDelete = WeakMap.prototype['delete'];
  var waiting = new PageWeakMap();

  function settle(element) {
    var list = apply(weakGet, waiting, [element]);
    if (!list) return;
    apply(weakDelete, waiting, [element]);
    for (var i = 0; i < list.length; i++) settleOne(element, list[i]);
  }
  function settleOne(element, handlers) {
    if (element.naturalWidth > 0 || element.naturalHeight > 0) handlers[0](undefined);
    else handlers[1](services.domException('The source image cannot be decoded.', 'EncodingError'));
  }
  services.imageRequested = function (element, request) {
    function arrived(answer) {
      element._kestraneImageArrived(request, !!answer[0], +answer[1], +answer[2]);
      if (element.complete) settle(element);
    }
    var id = native.loadImage('' + element.getAttribute('src'), arrived);
    // A source that is no URL, or one too many at once: "error", as a later task.
    if (!id) native.addTimer(function () { arrived([false, 0, 0]); }, 0, [], false);
  };
  var ownImage = services.bindings.own.HTMLImageElement;
  services.bindings.own.HTMLImageElement = function (proto, ctor, info) {
    if (ownImage) ownImage(proto, ctor, info);
    services.fn(proto, 'decode', function decode() {
      var element = services.engineOf(this);
      if (element === undefined) throw new TypeError('Illegal invocation');
      return new PagePromise(function (resolve, reject) {
        var handlers = [resolve, reject];
        if (element.complete) {
          if (element.getAttribute('src') === null) {
            reject(services.domException('The image has no source.', 'EncodingError'));
            return;
          }
          settleOne(element, handlers);
          return;
        }
        var list = apply(weakGet, waiting, [element]);
        if (!list) apply(weakSet, waiting, [element, list = []]);
        list[list.length] = handlers;
      });
    });
  };
};
