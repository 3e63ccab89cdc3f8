// Joins the page's start-up scripts into one file, start.js, in a built page folder: the page's
// policy allows no script inside index.html, and one file is one request for the parser to wait
// for instead of one for each part, from the network or from the service worker's cache. The
// parts themselves are then no part of the built page. The scripts and their order come from
// web/make/load-order.txt, the one place that states them; index.html must load start.js, then
// the deferred scripts, then the program's, in that order.
//   node web/make/join-scripts.mjs PAGE_FOLDER [LOAD_ORDER]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const JOINED = 'start.js';
const NAME = 'web/make/join-scripts.mjs';

// { start: [...], defer: [...], async: [...] } from the load order's text.
export function readLoadOrder(text) {
  const order = { start: [], defer: [], async: [] };
  let section = null;
  for (const [i, raw] of text.split('\n').entries()) {
    const line = raw.replace(/#.*/, '').trim();
    if (line === '') continue;
    const heading = /^\[(\w+)\]$/.exec(line);
    if (heading) {
      if (!(heading[1] in order)) throw new Error(`line ${i + 1}: no section [${heading[1]}]`);
      section = heading[1];
    } else if (section === null || !/^[\w.-]+\.js$/.test(line)) {
      throw new Error(`line ${i + 1}: "${line}" is not a script of a section`);
    } else {
      order[section].push(line);
    }
  }
  if (order.start.length === 0) throw new Error('no [start] scripts');
  return order;
}

// The scripts index.html loads, in its order, as the load order names them: start.js for the
// joined ones, then each of the others.
export function checkPage(html, order) {
  const loaded = [...html.replace(/<!--[\s\S]*?-->/g, '').matchAll(/<script\b([^>]*)>/g)].map((match) => {
    const source = /\bsrc="([^"]+)"/.exec(match[1]);
    const kind = /\bdefer\b/.test(match[1]) ? 'defer' : /\basync\b/.test(match[1]) ? 'async' : 'start';
    return `${source ? source[1] : '(inline)'} (${kind})`;
  });
  const wanted = [`${JOINED} (start)`, ...order.defer.map((s) => `${s} (defer)`),
                  ...order.async.map((s) => `${s} (async)`)];
  if (loaded.join(', ') !== wanted.join(', ')) {
    throw new Error(`index.html loads ${loaded.join(', ')}; web/make/load-order.txt says ${wanted.join(', ')}`);
  }
}

function join(folder, orderFile) {
  const order = readLoadOrder(fs.readFileSync(orderFile, 'utf8'));
  checkPage(fs.readFileSync(path.join(folder, 'index.html'), 'utf8'), order);
  const parts = order.start.map((script) => {
    const source = fs.readFileSync(path.join(folder, script), 'utf8');
    // Each part is a classic script of its own: a directive at its top would bind those after it.
    if (/^\s*(\/\/[^\n]*\n\s*)*['"]use strict['"]/.test(source)) {
      throw new Error(`${script} starts with "use strict", which would apply to the scripts after it`);
    }
    return `// ${script}\n${source}${source.endsWith('\n') ? '' : '\n'}`;
  });
  fs.writeFileSync(path.join(folder, JOINED), parts.join(';\n'));
  for (const script of order.start) fs.rmSync(path.join(folder, script));
}

if (process.argv[1] && fileURLToPath(import.meta.url) === path.resolve(process.argv[1])) {
  const [folder, orderFile = fileURLToPath(new URL('./load-order.txt', import.meta.url))] = process.argv.slice(2);
  if (!folder) {
    console.error(`usage: node ${NAME} PAGE_FOLDER [LOAD_ORDER]`);
    process.exit(2);
  }
  try {
    join(folder, orderFile);
  } catch (error) {
    console.error(`${NAME}: ${error.message}`);
    process.exit(1);
  }
}
