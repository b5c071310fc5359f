// URL and URLSearchParams for the window script: Debian's core-js, bundled at
// build time into a function of the object it defines them on (the build
// points core-js's global object there), so that it never touches the window.
require('core-js/modules/web.url.constructor.js');
require('core-js/modules/web.url-search-params.constructor.js');
