// The page's family-voice packer (voxpack.js + voxpack.wasm, built by web/build.sh) under node,
// without a browser: the phrase list, takes as a recorder screen hands them over (float samples
// with silence, room noise and hum around the words), the refusals, and the finished file.
//
// NUBBO_VOXPACK: the folder holding voxpack.js (default: out/web of this repository).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { prankVoice } from './prankvoice.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DIR = path.resolve(process.env.NUBBO_VOXPACK ?? path.join(ROOT, 'out/web'));
const FILE_SIZE = 220384;

let vox;  // the module
let api;  // its functions, wrapped

before(async () => {
  const require = createRequire(import.meta.url);
  const createVoxPack = require(path.join(DIR, 'voxpack.js'));
  // This emscripten's loader takes node's fetch for a browser's and cannot fetch a file path:
  // the test hands it the module's bytes itself.
  vox = await createVoxPack({ wasmBinary: fs.readFileSync(path.join(DIR, 'voxpack.wasm')) });
  api = {
    count: vox.cwrap('vox_phrase_count', 'number', []),
    text: vox.cwrap('vox_phrase_text', 'string', ['number']),
    file: vox.cwrap('vox_phrase_file', 'string', ['number']),
    maxMs: vox.cwrap('vox_phrase_max_ms', 'number', ['number']),
    clear: vox.cwrap('vox_pack_clear', null, []),
    add: vox.cwrap('vox_pack_add', 'number', ['number', 'number', 'number', 'number']),
    trimmedMs: vox.cwrap('vox_pack_trimmed_ms', 'number', ['number']),
    finish: vox.cwrap('vox_pack_finish', 'number', []),
    result: vox.cwrap('vox_pack_result', 'number', []),
    refusals: () => JSON.parse(vox.UTF8ToString(vox._vox_pack_refusals())),
    check: vox.cwrap('vox_check_file', 'number', ['number', 'number']),
    faults: () => JSON.parse(vox.UTF8ToString(vox._vox_check_faults())),
  };
});

// A pseudo-random generator of our own, so every run hears the same noise.
function noiseSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32 * 2 - 1;
  };
}

// A take as a person makes it: `lead` s of room noise, a voiced sound of `voiced` s (harmonics
// of a gliding pitch under two formant peaks, rising and falling like a word), `tail` s of room
// noise; noise at -55 dBFS, 50 Hz hum at -45 dBFS, the voice at `levelDb` peak.
function take({ rate = 44100, lead = 0.5, voiced = 0.6, tail = 0.6, levelDb = -12, seed = 1 }) {
  const random = noiseSource(seed);
  const frames = Math.round((lead + voiced + tail) * rate);
  const out = new Float32Array(frames);
  const start = Math.round(lead * rate), length = Math.round(voiced * rate);
  const peak = 10 ** (levelDb / 20);
  let phase = 0;
  for (let i = 0; i < frames; i++) {
    let v = random() * 10 ** (-55 / 20) + Math.sin(2 * Math.PI * 50 * i / rate) * 10 ** (-45 / 20);
    const k = i - start;
    if (k >= 0 && k < length) {
      const t = k / length;
      const f0 = 180 - 40 * t;
      phase += 2 * Math.PI * f0 / rate;
      let voice = 0;
      for (let h = 1; h * f0 < Math.min(4000, rate / 2); h++) {
        const f = h * f0;
        const formants = 1 / (1 + ((f - 600) / 150) ** 2) + 0.5 / (1 + ((f - 1800) / 250) ** 2);
        voice += formants * Math.sin(h * phase) / 3;
      }
      v += peak * voice * Math.sin(Math.PI * t) ** 0.5;
    }
    out[i] = v;
  }
  return { samples: out, rate };
}

// Hands a take to the packer through the module's heap, as the page does.
function add(clip, { samples, rate }) {
  const bytes = samples.length * 4;
  const pointer = vox._malloc(Math.max(bytes, 4));
  try {
    vox.HEAPF32.set(samples, pointer / 4);
    return api.add(clip, pointer, samples.length, rate);
  } finally {
    vox._free(pointer);
  }
}

function check(bytes) {
  const pointer = vox._malloc(Math.max(bytes.length, 1));
  try {
    vox.HEAPU8.set(bytes, pointer);
    return api.check(pointer, bytes.length);
  } finally {
    vox._free(pointer);
  }
}

test('the 28 phrases are the shipped voice\'s, with their file names and longest lengths', () => {
  assert.equal(api.count(), 28);
  const lines = fs.readFileSync(path.join(ROOT, 'data/voice/phrases.txt'), 'utf8')
    .split('\n').filter((line) => /^\d+\|/.test(line));
  assert.equal(lines.length, 28);
  for (const line of lines) {
    const [clip, , words] = line.split('|');
    assert.equal(api.text(Number(clip)), words);
    assert.equal(api.file(Number(clip)), `clip${clip.padStart(2, '0')}.wav`);
  }
  // Roomier clips allow longer takes: "How many kittens?" (13,983 bytes) more than "Great!"
  // (4,514), and every number word at least a second.
  assert.ok(api.maxMs(27) > 2 * api.maxMs(21), `${api.maxMs(27)} against ${api.maxMs(21)}`);
  for (let clip = 0; clip < 20; clip++) assert.ok(api.maxMs(clip) >= 1000, `clip ${clip}`);
});

test('28 takes with silence, noise and hum pack into a voice file that checks', () => {
  api.clear();
  for (let clip = 0; clip < 28; clip++) {
    // Alternating rates and levels, as takes from different days would be.
    const rate = [44100, 48000, 16000, 8000][clip % 4];
    const levelDb = [-6, -30, -15][clip % 3];
    const voiced = Math.min(0.6, api.maxMs(clip) / 1000 - 0.2);
    assert.equal(add(clip, take({ rate, voiced, levelDb, seed: clip + 1 })), 0, JSON.stringify(api.refusals()));
    // The silence around the words is gone; the words and a short margin stay.
    const ms = api.trimmedMs(clip);
    assert.ok(ms >= voiced * 1000 * 0.8 && ms <= voiced * 1000 + 200,
      `clip ${clip}: ${ms} ms kept of ${voiced * 1000} ms voiced`);
  }
  const size = api.finish();
  assert.equal(size, FILE_SIZE, JSON.stringify(api.refusals()));
  const file = vox.HEAPU8.slice(api.result(), api.result() + size);
  assert.equal(check(file), 0, JSON.stringify(api.faults()));
  // Each clip starts with a sound block at a rate of 8 kHz or more (time constant >= 131).
  assert.equal(file[0], 1);
  assert.ok(file[4] >= 131, `time constant ${file[4]}`);
});

test('bad takes are refused with their problem and figures, and an incomplete set is not packed', () => {
  api.clear();
  const cases = [
    { name: 'far too long', clip: 21, take: take({ voiced: 5 }), problem: 'too-long',
      figures: (r) => r.lengthMs > 5000 && r.lengthMs < 6000 && r.maxMs === api.maxMs(21) },
    { name: 'silent', clip: 3, take: { samples: new Float32Array(44100), rate: 44100 }, problem: 'silent' },
    { name: 'room noise alone', clip: 4, take: take({ voiced: 0, levelDb: -200 }), problem: 'silent' },
    { name: 'empty', clip: 5, take: { samples: new Float32Array(0), rate: 44100 }, problem: 'no-sound' },
    { name: 'rate too low', clip: 6, take: take({ rate: 6000 }), problem: 'rate', figures: (r) => r.rate === 6000 },
    { name: 'left running', clip: 7, take: { samples: new Float32Array(48000 * 61), rate: 48000 },
      problem: 'too-long-file', figures: (r) => r.seconds === 61 },
  ];
  for (const c of cases) {
    assert.notEqual(add(c.clip, c.take), 0, c.name);
    const refusals = api.refusals();
    assert.equal(refusals.length, 1, c.name);
    assert.equal(refusals[0].problem, c.problem, c.name);
    assert.equal(refusals[0].clip, c.clip, c.name);
    if (c.figures) assert.ok(c.figures(refusals[0]), `${c.name}: ${JSON.stringify(refusals[0])}`);
    assert.equal(api.trimmedMs(c.clip), 0, c.name);
  }
  assert.equal(add(0, take({})), 0, JSON.stringify(api.refusals()));
  assert.deepEqual(api.refusals(), [], 'a take taken clears the last refusal');
  assert.equal(api.finish(), 0);
  const missing = api.refusals();
  assert.deepEqual(missing.map((r) => r.problem), Array(27).fill('missing'));
  assert.deepEqual(missing.map((r) => r.clip), Array.from({ length: 27 }, (_, i) => i + 1));
});

test('a damaged, short or too loud voice file is told apart from a good one', () => {
  assert.notEqual(check(new Uint8Array(1000)), 0);
  assert.deepEqual(api.faults().map((f) => [f.fault, f.bytes]), [['short', 1000]]);
  const bad = new Uint8Array(FILE_SIZE);  // all zeros: each clip is just its terminator
  assert.equal(check(bad), 0, JSON.stringify(api.faults()));
  bad[0] = 0x7f;  // an unknown block type in clip 0
  assert.notEqual(check(bad), 0);
  assert.equal(api.faults()[0].fault, 'damaged');
  assert.match(api.faults()[0].detail, /clip 0 .*unknown type 127/);
  assert.notEqual(check(prankVoice()), 0);
  const loud = api.faults();
  assert.equal(loud.length, 28);
  assert.ok(loud.every((f, clip) => f.fault === 'too-loud' && f.clip === clip && f.measure === 'momentary loudness' &&
                                  Math.abs(f.levelDb - 2.8) < 0.2),
    JSON.stringify(loud[0]));
  assert.equal(check(fs.readFileSync(path.join(ROOT, 'data/NUBBO123.VOX'))), 0, JSON.stringify(api.faults()));
});
