// Writes the page's service worker, sw.js, into a built page folder: the list of every file in
// the folder with its SHA-256, and the build's name, a hash of that list. Any file a build adds
// to the folder is cached with the rest; a change to any file makes a new build.
//   node web/make/precache.mjs FOLDER [TEMPLATE]     (TEMPLATE: web/sw.js)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const TEMPLATE = fileURLToPath(new URL('../sw.js', import.meta.url));
const WORKER = 'sw.js';

function filesUnder(folder, prefix = '') {
  const files = [];
  for (const entry of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    if (entry.name.startsWith('.')) continue;  // .gitignore and the like are no part of the page
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) files.push(...filesUnder(folder, relative));
    else if (entry.isFile() && relative !== WORKER) files.push(relative);
  }
  return files;
}

// Returns the build's name.
export function writeServiceWorker(folder, template = TEMPLATE) {
  const files = filesUnder(folder).sort().map((file) => ({
    path: file,
    sha256: crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, file))).digest('hex'),
  }));
  if (!files.some((file) => file.path === 'index.html')) throw new Error(`${folder} holds no index.html`);
  const build = crypto.createHash('sha256')
    .update(files.map((file) => `${file.sha256} ${file.path}\n`).join('')).digest('hex').slice(0, 16);
  const source = fs.readFileSync(template, 'utf8');
  if (!source.includes("'@BUILD@'") || !source.includes('@FILES@')) {
    throw new Error(`${template} has no @BUILD@ and @FILES@ to fill in`);
  }
  const list = `[\n${files.map((file) => `  ${JSON.stringify(file)}`).join(',\n')}\n]`;
  fs.writeFileSync(path.join(folder, WORKER),
    source.replace("'@BUILD@'", `'${build}'`).replace('@FILES@', list));
  return build;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const [folder, template] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node web/make/precache.mjs FOLDER [TEMPLATE]');
    process.exit(2);
  }
  try {
    const build = writeServiceWorker(folder, template ?? TEMPLATE);
    console.log(`web/make/precache.mjs: ${path.join(folder, WORKER)} for build ${build}`);
  } catch (error) {
    console.error(`web/make/precache.mjs: ${error.message}`);
    process.exit(1);
  }
}
