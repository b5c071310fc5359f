// The window script as the web view bundles it (esbuild, at build time). The
// web view takes the install function from the global object, and removes
// it, before any script of the page runs.
Object.defineProperty(globalThis, '__kestranePage', {value: require('./Window'), configurable: true, writable: true});
