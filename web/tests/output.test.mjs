// The page's output stage in Chromium (web/output.js): loud clips made to slip past an averaging
// check are refused by the page's import; played anyway, by the game, by "Say each choice" and by
// the recorder's Listen, no sample the page hands WebAudio passes the ceiling, and each buffer is
// at the context's own rate (so WebAudio changes no sample after the stage). Rendered through an
// OfflineAudioContext, the stage's output stays under the ceiling from its first sample, and the
// cat's own voice comes out sample for sample. The recorder gathers its takes with its capture
// worklet, a file served with the page, under the page's strict policy.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { BROWSER, PAGE_URL as URL, ROOT, useChromium } from './chromium.mjs';
import { wavFile } from './fakevoice.mjs';
import { openParents } from './gate.mjs';
import { CLIP, FIXTURES, voiceWith } from './loudclips.mjs';
import { CHROMIUM_ARGS } from './screens.mjs';

const SHIPPED = fs.readFileSync(path.join(ROOT, 'data/NUBBO123.VOX'));
const CEILING = 23197 / 32768;  // -3.0 dBFS, platform/common/limiter.h
const WAIT_MS = 20000;

const chrome = useChromium({ serve: null });
let loudMic;
let work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-output-'));
  // A microphone that gives full-scale bursts: 100 ms of a 1 kHz square wave in every 300 ms.
  const rate = 48000;
  const samples = new Int16Array(rate);
  for (let i = 0; i < samples.length; i++) {
    samples[i] = i % 14400 < 4800 ? (i % 48 < 24 ? 32767 : -32768) : 0;
  }
  const wav = path.join(work, 'loud.wav');
  fs.writeFileSync(wav, wavFile(samples, rate));
  loudMic = await chromium.launch({
    executablePath: BROWSER, headless: true,
    args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
           `--use-file-for-fake-audio-capture=${wav}`],
  });
});

after(async () => {
  await loudMic?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Every node the page connects to a speaker, with a buffer source's loudest sample and its rate
// against its context's; the worklet scripts loaded, the ScriptProcessor nodes made, and any
// breach of the page's policy.
function watchOutput() {
  window.heard = [];
  window.worklets = [];
  window.scriptProcessors = 0;
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const entry = { kind: this.constructor.name, contextRate: this.context.sampleRate };
      if (this instanceof AudioBufferSourceNode && this.buffer) {
        let loudest = 0;
        const data = this.buffer.getChannelData(0);
        for (let i = 0; i < data.length; i++) loudest = Math.max(loudest, Math.abs(data[i]));
        Object.assign(entry, { loudest, rate: this.buffer.sampleRate });
      }
      window.heard.push(entry);
    }
    return connect.call(this, target, ...rest);
  };
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (url, ...rest) {
    const entry = { url: String(url), loaded: null };
    window.worklets.push(entry);
    return addModule.call(this, url, ...rest).then((value) => {
      entry.loaded = true;
      return value;
    }, (error) => {
      entry.loaded = false;
      throw error;
    });
  };
  const createScriptProcessor = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function (...args) {
    window.scriptProcessors++;
    return createScriptProcessor.apply(this, args);
  };
}

// A page whose game reads `voice` as its own NUBBO123.VOX (no check stands in the way: the file
// is played anyway), with the output watched.
async function openPage(onBrowser, voice, { query = '', setUp = '' } = {}) {
  const context = await onBrowser.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (voice) {
    await page.route('**/data/NUBBO123.VOX', (route) => route.fulfill({
      status: 200, contentType: 'application/octet-stream', body: Buffer.from(voice),
    }));
  }
  await page.addInitScript({ content: `${setUp}(${watchOutput})();` });
  await page.goto(URL + query);
  await page.waitForFunction(() => document.body.classList.contains('started') &&
      !document.body.classList.contains('text-mode'), null, { timeout: WAIT_MS });
  return { context, page, errors };
}

async function trace(page) {
  return (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
}

function assertUnderTheCeiling(heard, what) {
  const buffers = heard.filter((entry) => entry.kind === 'AudioBufferSourceNode');
  assert.ok(buffers.length > 0, `${what}: nothing was played`);
  for (const entry of buffers) {
    assert.ok(entry.loudest <= CEILING, `${what}: a sample at ${entry.loudest} passes the ceiling ${CEILING}`);
    assert.equal(entry.rate, entry.contextRate, `${what}: WebAudio would resample after the stage`);
  }
}

// The stage rendered by WebAudio itself at `rate`: the clip (decoded as the game decodes it) in,
// what comes out.
async function rendered(page, clip, rate) {
  return page.evaluate(async ([clip, rate]) => {
    const count = Module._nubbo_clip_decode(clip);
    const clipRate = Module._nubbo_clip_rate();
    const start = Module._nubbo_clip_samples() >> 1;
    const input = Float32Array.from(Module.HEAP16.subarray(start, start + count), (v) => v / 32768);
    const offline = new OfflineAudioContext(1, Math.ceil((count * (rate || clipRate)) / clipRate) + 1, rate || clipRate);
    NubboOutput.play(offline, input, clipRate);
    const output = (await offline.startRendering()).getChannelData(0);
    return { input: Array.from(input), output: Array.from(output), clipRate };
  }, [clip, rate]);
}

test('the loud clips are refused by the page\'s import, naming clip 20 and the figure', async () => {
  const { context, page, errors } = await openPage(chrome.browser, null);
  try {
    const dialog = await openParents(page);
    await dialog.getByRole('button', { name: 'Record a voice' }).click();
    await page.locator('#recorder').waitFor({ state: 'visible' });
    for (const fixture of FIXTURES) {
      const file = path.join(work, `${fixture.name.replace(/\W/g, '-')}.vox`);
      fs.writeFileSync(file, voiceWith(SHIPPED, fixture));
      await page.setInputFiles('#rec-file', file);
      await page.waitForFunction((name) => /error/.test(document.getElementById('rec-message')?.className ?? '') &&
                                   document.getElementById('rec-message').textContent.includes(name),
                                 path.basename(file), { timeout: WAIT_MS });
      const said = await page.textContent('#rec-message');
      const figure = fixture.measure === 'DC offset' ? /clip 20 \(.+?\) lies off zero by -11\.8 dBFS/
        : new RegExp(`clip 20 \\(.+?\\) plays at -?\\d+\\.\\d (LUFS|dBFS) \\(${fixture.measure}\\)`);
      assert.match(said, figure, fixture.name);
    }
    const kept = await page.evaluate(() => NubboVoiceStore.getVoice());
    assert.equal(kept, null, 'a refused file was kept');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('played anyway by the game, no sample passes the ceiling from the first', async () => {
  for (const fixture of FIXTURES) {
    const { context, page, errors } = await openPage(chrome.browser, voiceWith(SHIPPED, fixture));
    try {
      // Exercise one opens with clip 20.
      await page.keyboard.press('1');
      await page.waitForFunction(() => (window.nubboTrace || []).some((line) => / play 20$/.test(line)), null,
                                 { timeout: WAIT_MS });
      assertUnderTheCeiling(await page.evaluate(() => window.heard), fixture.name);
      // What WebAudio makes of the stage's buffer, at 48 kHz and at 44.1 kHz.
      for (const rate of [48000, 44100]) {
        const { output } = await rendered(page, CLIP, rate);
        const loudest = output.reduce((most, v) => Math.max(most, Math.abs(v)), 0);
        assert.ok(loudest <= CEILING, `${fixture.name} at ${rate} Hz: ${loudest}`);
        assert.ok(loudest > 0.05, `${fixture.name} at ${rate} Hz: silent`);
      }
      assert.deepEqual(errors, [], fixture.name);
    } finally {
      await context.close();
    }
  }
});

test('the cat\'s own voice comes out of the stage sample for sample', async () => {
  const { context, page, errors } = await openPage(chrome.browser, null);
  try {
    for (let clip = 0; clip < 28; clip++) {
      // At the clip's own rate the stage changes no rate: what comes out is what went in.
      const { input, output } = await rendered(page, clip, 0);
      assert.equal(output.length, input.length + 1, `clip ${clip}`);
      assert.ok(input.every((v, i) => v === output[i]), `clip ${clip} was changed`);
      // At the device's rate the limiter leaves the resampled clip as it is.
      const untouched = await page.evaluate((clip) => {
        const count = Module._nubbo_clip_decode(clip);
        const start = Module._nubbo_clip_samples() >> 1;
        const input = Float32Array.from(Module.HEAP16.subarray(start, start + count), (v) => v / 32768);
        const resampled = NubboOutput.toRate(input, Module._nubbo_clip_rate(), 48000);
        const limited = NubboOutput.limit(Float32Array.from(resampled), 48000);
        return resampled.every((v, i) => v === limited[i]);
      }, clip);
      assert.ok(untouched, `clip ${clip} at 48 kHz was limited`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('"Say each choice" with a loud voice: the digits said stay under the ceiling', async () => {
  const bursts = FIXTURES.find((fixture) => fixture.name === 'bursts');
  const { context, page, errors } = await openPage(chrome.browser, voiceWith(SHIPPED, bursts, [0, 1, 2, 3, 4, 5, 6, 7, 8]),
      { query: '?time=1000', setUp: `localStorage.setItem('nubbo123.scan', 'mode=two say=yes pattern=line');` });
  try {
    // Exercise one, chosen with the two switches: Space moves the highlight, Enter chooses.
    const framed = () => page.evaluate(() =>
      document.querySelector('[data-scan-current]')?.getAttribute('data-scan-item'));
    await page.waitForFunction(() => document.querySelector('[data-scan-current]'), null, { timeout: WAIT_MS });
    for (let presses = 0; await framed() !== 'exercise-1'; presses++) {
      assert.ok(presses < 7, 'exercise one was never highlighted');
      await page.keyboard.press(' ');
      await page.waitForTimeout(400);  // past the switch's repeat guard
    }
    await page.keyboard.press('Enter');
    // The keypad in a line: the house, take back, then the digits.
    await page.waitForFunction(() => document.querySelector('[data-scan-current]')?.getAttribute('data-scan-item') ===
                               'menu', null, { timeout: WAIT_MS });
    // The cat has asked (the prompt and the number said, the frame no longer held): the
    // highlight's digits are said now.
    await page.waitForFunction(() => {
      const lines = window.nubboTrace || [];
      const from = lines.findIndex((line) => / key 49$/.test(line));
      const said = lines.slice(from).filter((line) => / play \d+$/.test(line)).length;
      return from >= 0 && said >= 2 && / idle$/.test(lines[lines.length - 1]) &&
          !document.body.classList.contains('scan-waiting');
    }, null, { timeout: WAIT_MS });
    const before = await page.evaluate(() => window.heard.length);
    for (let i = 0; i < 3; i++) {  // take back, 1, 2
      await page.keyboard.press(' ');
      await page.waitForTimeout(350);  // past the switch's repeat guard
    }
    await page.waitForFunction((before) => window.heard.length >= before + 3, before, { timeout: WAIT_MS });
    assertUnderTheCeiling((await page.evaluate(() => window.heard)).slice(before), 'the digits said');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a full-scale take: gathered by the capture worklet under the page\'s policy, and its Listen under the ceiling', async () => {
  const { context, page, errors } = await openPage(loudMic, null);
  try {
    const dialog = await openParents(page);
    await dialog.getByRole('button', { name: 'Record a voice' }).click();
    await page.locator('#recorder').waitFor({ state: 'visible' });
    await page.click('#rec-start');
    await page.click('#rec-mic-yes');
    await page.click('#rec-record');
    await page.waitForFunction(() => document.getElementById('rec-record')?.textContent.includes('Stop'), null,
                               { timeout: WAIT_MS });
    await page.waitForFunction(() => Number(document.getElementById('rec-time-fill')?.dataset.ms ?? 0) >= 800, null,
                               { timeout: WAIT_MS });
    await page.click('#rec-record');
    await page.waitForFunction(() => /Kept|Press Redo/.test(document.getElementById('rec-message')?.textContent ?? ''),
                               null, { timeout: WAIT_MS });
    const gathered = await page.evaluate(() => ({ worklets: window.worklets, scriptProcessors: window.scriptProcessors,
                                                  violations: window.violations }));
    assert.deepEqual(gathered.worklets, [{ url: 'capture-worklet.js', loaded: true }]);
    assert.equal(gathered.scriptProcessors, 0, 'the take was gathered by the old ScriptProcessor');
    assert.deepEqual(gathered.violations, []);
    const before = await page.evaluate(() => window.heard.length);
    await page.click('#rec-listen');
    await page.waitForFunction((before) => window.heard.length > before, before, { timeout: WAIT_MS });
    assertUnderTheCeiling((await page.evaluate(() => window.heard)).slice(before), 'the take heard');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
