// The host's environment for a program run by node (emscripten gives a
// program an environment of its own): the tests find the source tree and
// their requests (MESHFERRY_SOURCE_DIR, MESHFERRY_EXHAUSTIVE) in it.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  Object.assign(ENV, process.env);
});
