// Makes the one self-contained page: the template with the libraries, the
// worker (the engine's script, its WebAssembly inside, and worker.js) and
// the page's script put in, so that it works opened from disk, where a
// browser fetches no modules, workers or WebAssembly.
// Usage: node make-site.js ENGINE_JS OUTPUT_HTML
'use strict';
const fs = require('fs');
const path = require('path');
const [engine, output] = process.argv.slice(2);
const here = __dirname;
const read = (file) => fs.readFileSync(file, 'utf8');
// Nothing inlined may end the script element it stands in.
const inline = (code) => code.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--');
const worker = read(engine) + '\n' + read(path.join(here, 'worker.js'));
const parts = {
  '/*FFLATE*/': inline(read(path.join(here, 'node_modules/fflate/umd/index.js'))),
  '/*THREE*/': inline(read(path.join(here, 'node_modules/three/build/three.min.js'))),
  '/*WORKER*/': JSON.stringify(worker).replace(/<\//g, '<\\/'),
  '/*PAGE*/': inline(read(path.join(here, 'page.js'))),
};
let page = read(path.join(here, 'index.html'));
for (const [mark, text] of Object.entries(parts)) page = page.split(mark).join(text);
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, page);
console.log(output + ': ' + (page.length / (1024 * 1024)).toFixed(1) + ' MB');
