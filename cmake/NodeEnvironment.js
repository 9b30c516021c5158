// What a program run by node takes from its host (emscripten gives a program
// an environment of its own and takes its standard streams for terminals):
// the environment, where the tests find the source tree and their requests
// (MESHFERRY_SOURCE_DIR, MESHFERRY_EXHAUSTIVE), and whether each standard
// stream is a terminal, which the command line asks before it shows
// progress or asks a question.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  Object.assign(ENV, process.env);
});
Module['onRuntimeInitialized'] = function () {
  const tty = require('tty');
  for (const fd of [0, 1, 2]) {
    if (FS.streams[fd]) FS.streams[fd].tty = tty.isatty(fd);
  }
};
