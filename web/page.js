// The page: the list of files, the run through the worker, the results and
// the preview. The conversions themselves are the command line's, run by
// worker.js; this file only feeds it files and shows what it says.
'use strict';

// The rows of the direction table: the command, its caption, the sources
// it takes and what a source becomes.
const DIRECTIONS = [
  { command: 'xm2ase', caption: 'XM to ASE', sources: ['.xm'], target: '.ase' },
  { command: 'ase2xm', caption: 'ASE to XM', sources: ['.ase'], target: '.xm', objects: true },
  { command: 'xm2gltf', caption: 'XM to glTF', sources: ['.xm'], target: '.glb' },
  { command: 'gltf2xm', caption: 'glTF to XM', sources: ['.glb', '.gltf'], target: '.xm', objects: true },
  { command: 'xm2obj', caption: 'XM to OBJ', sources: ['.xm'], target: '.obj' },
  { command: 'obj2xm', caption: 'OBJ to XM', sources: ['.obj'], target: '.xm', objects: true },
];
// Past this a file is refused before it is read: the worker holds it, the
// engine's copy and what it makes within WebAssembly's 4 GiB.
const MOST_BYTES = 1024 * 1024 * 1024;

const $ = (id) => document.getElementById(id);
const entries = []; // {path, file, row}
let running = false;
let stopAsked = false;

const worker = new Worker(URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' })));
let nextId = 1;
const pending = new Map();
worker.onmessage = (event) => {
  const resolve = pending.get(event.data.id);
  pending.delete(event.data.id);
  resolve(event.data);
};
function runEngine(args, files) {
  const id = nextId++;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    worker.postMessage({ id, args, files }, files.map((f) => f.data));
  });
}

function extensionOf(path) {
  const dot = path.lastIndexOf('.');
  return dot > path.lastIndexOf('/') ? path.slice(dot).toLowerCase() : '';
}
function direction() { return DIRECTIONS.find((d) => d.command === $('mode').value); }
function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + ' KB';
  if (bytes < 1024 * 1024 * 1024) return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
  return (bytes / (1024 * 1024 * 1024)).toFixed(1) + ' GB';
}
function targetName(path, d) {
  if (!d.sources.includes(extensionOf(path))) return null;
  return path.slice(0, path.length - extensionOf(path).length) + d.target;
}

function setStatus(entry, text, kind) {
  const cell = entry.row.cells[3];
  cell.textContent = text;
  cell.className = kind || '';
}

function showList() {
  const d = direction();
  for (const entry of entries) {
    entry.row.cells[2].textContent = targetName(entry.path, d) || 'not a source of ' + d.caption;
  }
  $('object-choice').hidden = !d.objects;
}

function addFile(file, path) {
  const row = $('files').insertRow();
  row.insertCell().textContent = path;
  const size = row.insertCell();
  size.className = 'size';
  size.textContent = sizeText(file.size);
  row.insertCell();
  row.insertCell();
  const look = document.createElement('button');
  look.type = 'button';
  look.textContent = 'Preview';
  look.setAttribute('aria-label', 'Preview ' + path);
  row.insertCell().appendChild(look);
  const entry = { path, file, row };
  look.onclick = () => preview(entry);
  entries.push(entry);
}

// A dropped folder's files, with their paths below the dropped item.
async function addDropped(item, folder) {
  if (item.isFile) {
    const file = await new Promise((resolve, reject) => item.file(resolve, reject));
    addFile(file, folder + item.name);
  } else if (item.isDirectory) {
    const reader = item.createReader();
    for (;;) {
      const children = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!children.length) break;
      for (const child of children) await addDropped(child, folder + item.name + '/');
    }
  }
}

function addPicked(list) {
  for (const file of list) addFile(file, file.webkitRelativePath || file.name);
  showList();
}

function objectArguments() {
  const kind = $('object-kind').value;
  if (!direction().objects || kind === 'first') return [];
  if (kind === 'merge') return ['--merge'];
  return ['--object', $('object-name').value];
}

// Files that a source may need beside it: a .gltf's buffers and images.
function companions(entry) {
  if (extensionOf(entry.path) !== '.gltf') return [];
  const folder = entry.path.slice(0, entry.path.lastIndexOf('/') + 1);
  return entries.filter((e) => e !== entry && e.path.startsWith(folder) && !['.gltf', '.glb'].includes(extensionOf(e.path)));
}

async function asFiles(list) {
  return Promise.all(list.map(async (e) => ({ name: e.path, data: await e.file.arrayBuffer() })));
}

// The engine's lines of a failure: those it printed besides the status.
function failureText(result) {
  const said = result.lines.filter((line) => line.startsWith('meshferry:') || !/ (Loaded|Saved|Skipped)$/.test(line));
  return said.join('\n') || 'failed (exit status ' + result.status + ')';
}

// --- Results: into a folder the user picks, else one download.
let answerForAll = null;
function ask(question) {
  if (answerForAll) return Promise.resolve(answerForAll === 'yes-all');
  const dialog = $('ask');
  $('ask-text').textContent = question;
  return new Promise((resolve) => {
    for (const button of dialog.querySelectorAll('button')) {
      button.onclick = () => {
        dialog.close();
        if (button.value.endsWith('-all')) answerForAll = button.value;
        resolve(button.value.startsWith('yes'));
      };
    }
    dialog.showModal();
    dialog.querySelector('button').focus();
  });
}

async function folderHandle(root, path, create) {
  let folder = root;
  const parts = path.split('/');
  for (const part of parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part, { create });
  return { folder, name: parts[parts.length - 1] };
}

async function saveIntoFolder(root, output) {
  const { folder, name } = await folderHandle(root, output.name, true);
  let exists = true;
  try { await folder.getFileHandle(name); } catch { exists = false; }
  if (exists && !(await ask('File Already exists! do you wish to overwrite it? ' + output.name))) return false;
  const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
  await writable.write(output.data);
  await writable.close();
  return true;
}

function download(name, data, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function downloadAll(outputs) {
  if (outputs.length === 1) {
    download(outputs[0].name.split('/').pop(), outputs[0].data, 'application/octet-stream');
  } else if (outputs.length > 1) {
    const tree = {};
    for (const output of outputs) tree[output.name] = [new Uint8Array(output.data), { level: 6 }];
    download('meshferry-' + direction().command + '.zip', fflate.zipSync(tree), 'application/zip');
  }
}

// --- The run.
async function convert() {
  const d = direction();
  const sources = entries.filter((e) => targetName(e.path, d));
  if (!sources.length) {
    $('summary').textContent = 'No files to convert: none of the list is a source of ' + d.caption + '.';
    return;
  }
  let root = null;
  if (window.showDirectoryPicker && $('into-folder').checked) {
    try { root = await window.showDirectoryPicker({ mode: 'readwrite' }); } catch { return; }
  }
  running = true;
  stopAsked = false;
  answerForAll = null;
  $('convert').disabled = true;
  $('stop').disabled = false;
  const started = performance.now();
  let bytes = 0, converted = 0, failed = 0, kept = 0;
  const outputs = [];
  let leftOut = null;
  for (const [index, entry] of sources.entries()) {
    if (stopAsked) { leftOut = entry; break; }
    $('progress').value = index / sources.length;
    if (entry.file.size > MOST_BYTES) {
      setStatus(entry, entry.path + ': ' + sizeText(entry.file.size) + ' is more than the ' + sizeText(MOST_BYTES) +
        ' this page converts at once; the command line meshferry converts it', 'failed');
      ++failed;
      continue;
    }
    setStatus(entry, 'converting');
    const folder = entry.path.slice(0, entry.path.lastIndexOf('/') + 1);
    const args = [d.command, '--overwrite', ...objectArguments(), '-o', '/out/' + folder, '/in/' + entry.path];
    const result = await runEngine(args, await asFiles([entry, ...companions(entry)]));
    bytes += entry.file.size;
    const seconds = (performance.now() - started) / 1000;
    $('rate').textContent = (index + 1) + ' of ' + sources.length + ' files, ' +
      (bytes / (1024 * 1024) / Math.max(seconds, 0.001)).toFixed(1) + ' MB/s';
    if (result.status !== 0 || !result.outputs.length) {
      setStatus(entry, failureText(result).replaceAll('/in/', ''), 'failed');
      ++failed;
      continue;
    }
    for (const output of result.outputs) {
      output.name = folder + output.name.replace(/^\/?/, '');
      if (root) {
        if (await saveIntoFolder(root, output)) ++converted; else ++kept;
      } else {
        outputs.push(output);
        ++converted;
      }
    }
    setStatus(entry, 'converted', 'done');
  }
  $('progress').value = leftOut ? $('progress').value : 1;
  if (!root) downloadAll(outputs);
  const parts = [converted + (converted === 1 ? ' file' : ' files') + ' converted'];
  if (kept) parts.push(kept + ' kept');
  if (failed) parts.push(failed + ' failed');
  $('summary').textContent = parts.join(', ') + (leftOut ? '; stopped before ' + leftOut.path : '') + '.';
  running = false;
  $('convert').disabled = false;
  $('stop').disabled = true;
}

// --- The preview: the mesh that the conversion to XM would carry, read
// from the XM the engine writes, beside what `meshferry info --json` says.
function meshFromXm(buffer) {
  const view = new DataView(buffer);
  const stride = view.getInt32(12, true), count = view.getInt32(16, true), indexCount = view.getInt32(20, true);
  const positions = new Float32Array(count * 3);
  for (let i = 0; i < count; ++i)
    for (let k = 0; k < 3; ++k) positions[i * 3 + k] = view.getFloat32(24 + i * stride + k * 4, true);
  const indexStart = 24 + count * stride;
  const whole = Math.floor(indexCount / 3) * 3;
  const indices = new Uint32Array(whole);
  for (let i = 0; i < whole; ++i) indices[i] = view.getUint16(indexStart + i * 2, true);
  return { positions, indices: Array.from(indices).every((i) => i < count) ? indices : new Uint32Array(0) };
}

const scene = { renderer: null, camera: null, mesh: null, wire: false, turn: [0.6, 0.5], distance: 3, pan: [0, 0] };
function draw() {
  if (!scene.renderer) return;
  const [yaw, pitch] = scene.turn;
  const c = scene.camera;
  c.position.set(scene.distance * Math.cos(pitch) * Math.sin(yaw), scene.distance * Math.sin(pitch),
    scene.distance * Math.cos(pitch) * Math.cos(yaw));
  c.lookAt(0, 0, 0);
  c.translateX(scene.pan[0]);
  c.translateY(scene.pan[1]);
  scene.renderer.render(scene.three, c);
}
function setUpView() {
  const canvas = $('view');
  scene.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  scene.three = new THREE.Scene();
  scene.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
  scene.three.add(new THREE.HemisphereLight(0xffffff, 0x404050, 1.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.5);
  sun.position.set(2, 3, 4);
  scene.three.add(sun);
  const resize = () => {
    scene.renderer.setSize(canvas.clientWidth, canvas.clientHeight, false);
    scene.camera.aspect = canvas.clientWidth / Math.max(canvas.clientHeight, 1);
    scene.camera.updateProjectionMatrix();
    draw();
  };
  new ResizeObserver(resize).observe(canvas);
  let dragging = null;
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointerdown', (e) => { dragging = { x: e.clientX, y: e.clientY, pan: e.button === 2 || e.shiftKey }; canvas.setPointerCapture(e.pointerId); });
  canvas.addEventListener('pointerup', () => { dragging = null; });
  canvas.addEventListener('pointermove', (e) => {
    if (!dragging) return;
    const dx = e.clientX - dragging.x, dy = e.clientY - dragging.y;
    dragging.x = e.clientX; dragging.y = e.clientY;
    if (dragging.pan) { scene.pan[0] -= dx * scene.distance / 500; scene.pan[1] += dy * scene.distance / 500; }
    else { scene.turn[0] -= dx / 100; scene.turn[1] = Math.max(-1.5, Math.min(1.5, scene.turn[1] + dy / 100)); }
    draw();
  });
  canvas.addEventListener('wheel', (e) => { e.preventDefault(); scene.distance *= e.deltaY > 0 ? 1.1 : 1 / 1.1; draw(); }, { passive: false });
  canvas.addEventListener('keydown', (e) => {
    const step = 0.1;
    const keys = {
      ArrowLeft: () => (e.shiftKey ? (scene.pan[0] -= step * scene.distance / 3) : (scene.turn[0] -= step)),
      ArrowRight: () => (e.shiftKey ? (scene.pan[0] += step * scene.distance / 3) : (scene.turn[0] += step)),
      ArrowUp: () => (e.shiftKey ? (scene.pan[1] += step * scene.distance / 3) : (scene.turn[1] = Math.min(1.5, scene.turn[1] + step))),
      ArrowDown: () => (e.shiftKey ? (scene.pan[1] -= step * scene.distance / 3) : (scene.turn[1] = Math.max(-1.5, scene.turn[1] - step))),
      '+': () => (scene.distance /= 1.1), '=': () => (scene.distance /= 1.1), '-': () => (scene.distance *= 1.1),
      w: () => { scene.wire = !scene.wire; if (scene.mesh) scene.mesh.material.wireframe = scene.wire; },
    };
    const act = keys[e.key] || keys[e.key.toLowerCase()];
    if (act) { e.preventDefault(); act(); draw(); }
  });
  resize();
}

async function preview(entry) {
  const source = extensionOf(entry.path);
  const toXm = { '.ase': 'ase2xm', '.glb': 'gltf2xm', '.gltf': 'gltf2xm', '.obj': 'obj2xm' }[source];
  $('preview-name').textContent = 'Reading ' + entry.path + '…';
  const files = await asFiles([entry, ...companions(entry)]);
  const info = await runEngine(['info', '--json', '/in/' + entry.path], files);
  $('facts').textContent = info.lines.join('\n').replaceAll('/in/', '');
  // The bytes given to the engine went to its worker: the preview reads its own.
  let xm = source === '.xm' ? await entry.file.arrayBuffer() : null;
  if (toXm) {
    const objects = ['.ase', '.glb', '.gltf', '.obj'].includes(source) ? objectArguments() : [];
    const made = await runEngine([toXm, '--overwrite', ...objects, '-o', '/out', '/in/' + entry.path], await asFiles([entry, ...companions(entry)]));
    if (made.status !== 0 || !made.outputs.length) {
      $('preview-name').textContent = failureText(made).replaceAll('/in/', '');
      return;
    }
    xm = made.outputs[0].data;
  }
  if (!xm) { $('preview-name').textContent = entry.path + ' is no mesh file'; return; }
  if (!scene.renderer) setUpView();
  const { positions, indices } = meshFromXm(xm);
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setIndex(new THREE.BufferAttribute(indices, 1));
  geometry.computeVertexNormals();
  geometry.computeBoundingSphere();
  if (scene.mesh) scene.three.remove(scene.mesh);
  scene.mesh = new THREE.Mesh(geometry, new THREE.MeshStandardMaterial({ color: 0xc8ccd4, side: THREE.DoubleSide, wireframe: scene.wire }));
  const sphere = geometry.boundingSphere;
  scene.mesh.position.copy(sphere.center).multiplyScalar(-1);
  scene.three.add(scene.mesh);
  scene.distance = Math.max(sphere.radius, 1e-6) * 3;
  scene.pan = [0, 0];
  $('preview-name').textContent = entry.path + ': ' + positions.length / 3 + ' vertices, ' + indices.length / 3 + ' triangles';
  draw();
}

// --- Wiring.
for (const d of DIRECTIONS) $('mode').add(new Option(d.caption, d.command));
$('mode').onchange = showList;
$('folder-choice').hidden = !window.showDirectoryPicker;
$('pick-files').onchange = (e) => addPicked(e.target.files);
$('pick-folder').onchange = (e) => addPicked(e.target.files);
$('convert').onclick = convert;
$('stop').onclick = () => { stopAsked = true; $('stop').disabled = true; };
$('clear').onclick = () => { if (!running) { entries.length = 0; $('files').replaceChildren(); $('summary').textContent = ''; } };
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const items = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry()).filter(Boolean);
  for (const item of items) await addDropped(item, '');
  showList();
});
drop.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('pick-files').click(); } });
showList();
