// Joins the page's start-up scripts into one file, start.js, in a built page folder: the page's
// policy allows no script inside index.html, and one file is one request for the parser to wait
// for instead of one for each part (nine, as web/build.sh names them), from the network or from
// the service worker's cache. The parts themselves are then no part of the built page.
//   node web/join-scripts.mjs PAGE_FOLDER SCRIPT...
import fs from 'node:fs';
import path from 'node:path';

const JOINED = 'start.js';
const [folder, ...scripts] = process.argv.slice(2);
if (!folder || scripts.length === 0) {
  console.error('usage: node web/join-scripts.mjs PAGE_FOLDER SCRIPT...');
  process.exit(2);
}
const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
if (!html.includes(`<script src="${JOINED}"></script>`)) {
  console.error(`web/join-scripts.mjs: ${folder}/index.html does not load ${JOINED}`);
  process.exit(1);
}
const parts = scripts.map((script) => {
  const source = fs.readFileSync(path.join(folder, script), 'utf8');
  // Each part is a classic script of its own: a directive at its top would bind those after it.
  if (/^\s*(\/\/[^\n]*\n\s*)*['"]use strict['"]/.test(source)) {
    throw new Error(`${script} starts with "use strict", which would apply to the scripts after it`);
  }
  return `// ${script}\n${source}${source.endsWith('\n') ? '' : '\n'}`;
});
fs.writeFileSync(path.join(folder, JOINED), parts.join(';\n'));
for (const script of scripts) fs.rmSync(path.join(folder, script));
