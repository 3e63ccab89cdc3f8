// Puts the page's small start-up scripts into index.html itself, in place of their
// <script src="..."> tags: each would otherwise be one more request that holds up the parser (and
// with it the program's start) until it has come, from the network or from the service worker's
// cache. The files themselves are then no part of the built page.
//   node web/inline-scripts.mjs PAGE_FOLDER SCRIPT...
import fs from 'node:fs';
import path from 'node:path';

const [folder, ...scripts] = process.argv.slice(2);
if (!folder || scripts.length === 0) {
  console.error('usage: node web/inline-scripts.mjs PAGE_FOLDER SCRIPT...');
  process.exit(2);
}
const htmlPath = path.join(folder, 'index.html');
let html = fs.readFileSync(htmlPath, 'utf8');
for (const script of scripts) {
  const tag = `<script src="${script}"></script>`;
  const at = html.indexOf(tag);
  if (at < 0 || html.indexOf(tag, at + 1) >= 0) {
    throw new Error(`${htmlPath} must load ${script} exactly once, as ${tag}`);
  }
  const source = fs.readFileSync(path.join(folder, script), 'utf8');
  // Inside an inline script the HTML parser ends the script at the first "</script".
  if (/<\/script|<!--/i.test(source)) throw new Error(`${script} cannot be put inline as it is`);
  html = html.slice(0, at) + `<script>\n// ${script}\n${source}</script>` + html.slice(at + tag.length);
  fs.rmSync(path.join(folder, script));
}
fs.writeFileSync(htmlPath, html);
