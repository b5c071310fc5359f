// The module compiler as the web view bundles it (esbuild, at build time,
// with Debian's acorn): the value of the script, evaluated in the DOM
// engine's context when a document first needs it.
module.exports = require('./modules/Compiler');
