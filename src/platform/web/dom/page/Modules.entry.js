// The web APIs a realm installs only when its page first names one of their
// globals (`deferred` in Window.js), bundled apart from the window script: a
// realm whose page never names one neither evaluates nor keeps their text.
module.exports = {
  Clone: require('./Clone'),
  Documents: require('./Documents'),
  Crypto: require('./Crypto'),
  Bodies: require('./Bodies'),
  Fetch: require('./Fetch'),
  Frames: require('./Frames'),
  Media: require('./Media'),
  MutationObserver: require('./MutationObserver'),
  ModuleLoader: require('./ModuleLoader')
};
