// URL and URLSearchParams for the window: Debian's core-js, bundled at build
// time as a function of the object to define them on (the build points
// core-js's global object there, never the window). A realm runs it when its
// page first names either (page/URLs.js).
require('core-js/modules/web.url.constructor.js');
require('core-js/modules/web.url-search-params.constructor.js');
