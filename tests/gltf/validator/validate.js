// Runs the Khronos glTF validator on each file named on the command line and
// prints one line for each: "OK <file>" when it has neither errors nor
// warnings, else "FAIL <file>" followed by those issues, one a line. A
// .gltf file's external buffers are read beside it. Exits 1 when any file
// fails, 2 when the validator cannot run.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
  });
  const serious = report.issues.messages.filter((m) => m.severity <= 1);
  return { file, serious, infos: report.issues.messages.filter((m) => m.severity > 1) };
}

(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    const { serious, infos } = await validate(file);
    if (serious.length === 0) {
      console.log(`OK ${file}${infos.length ? ' (' + infos.map((m) => m.code).join(', ') + ')' : ''}`);
      continue;
    }
    failed = true;
    console.log(`FAIL ${file}`);
    for (const m of serious)
      console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} at ${m.pointer || '-'}: ${m.message}`);
  }
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(String(e));
  process.exit(2);
});
