// The page's worker: runs the converter's own command line (compiled to
// WebAssembly, createMeshferry from meshferry-web.js before this file) on
// files in its memory file system, one request at a time, so the page
// never waits on a conversion. Each request gets back the lines the
// command line printed, its exit status and the files it wrote.
'use strict';

let engine = null;
let lines = [];

function lineCollector() {
  let line = [];
  return (code) => {
    if (code === null || code === 10) {
      if (line.length) lines.push(new TextDecoder().decode(new Uint8Array(line)));
      line = [];
    } else {
      line.push(code);
    }
  };
}

// Standard streams that are no terminals: no progress bar, no questions.
function start() {
  return createMeshferry({
    noExitRuntime: true,
    stdin: () => null,
    stdout: lineCollector(),
    stderr: lineCollector(),
  }).then((module) => {
    engine = module;
  });
}
let ready = start();

function makeFolders(path) {
  const parts = path.split('/').filter(Boolean);
  let at = '';
  for (const part of parts) {
    at += '/' + part;
    if (!engine.FS.analyzePath(at).exists) engine.FS.mkdir(at);
  }
}

function removeTree(path) {
  if (!engine.FS.analyzePath(path).exists) return;
  for (const name of engine.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (engine.FS.isDir(engine.FS.stat(child).mode)) removeTree(child);
    else engine.FS.unlink(child);
  }
  engine.FS.rmdir(path);
}

function filesUnder(path, prefix, found) {
  for (const name of engine.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (engine.FS.isDir(engine.FS.stat(child).mode)) filesUnder(child, prefix + name + '/', found);
    else found.push({ name: prefix + name, data: engine.FS.readFile(child).buffer });
  }
  return found;
}

// Runs the command line with Arguments on Files ({name, data}) put under
// /in; what it writes goes to /out.
function run(args, files) {
  removeTree('/in');
  removeTree('/out');
  makeFolders('/in');
  makeFolders('/out');
  for (const file of files) {
    const slash = file.name.lastIndexOf('/');
    if (slash > 0) makeFolders('/in/' + file.name.slice(0, slash));
    engine.FS.writeFile('/in/' + file.name, new Uint8Array(file.data));
  }
  lines = [];
  let status;
  try {
    status = engine.callMain(args);
  } catch (failure) {
    // Memory the engine could not have, or another failure of WebAssembly
    // itself: the file fails, and the page goes on.
    lines.push('meshferry: ' + String(failure && failure.message ? failure.message : failure));
    status = 1;
    // An engine that aborted is not used again: the next request gets a new one.
    const outputs = [];
    ready = start();
    return { status, lines, outputs };
  }
  const outputs = filesUnder('/out', '', []);
  removeTree('/in');
  removeTree('/out');
  return { status, lines, outputs };
}

self.onmessage = async (event) => {
  await ready;
  const request = event.data;
  const result = run(request.args, request.files);
  self.postMessage({ id: request.id, ...result }, result.outputs.map((output) => output.data));
};
