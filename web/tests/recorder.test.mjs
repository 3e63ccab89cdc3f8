// "Record a voice" in Chromium: all 28 phrases recorded from Chromium's fake microphone (fed
// with a WAV file made here), the voice built and kept, and after a restart the game playing
// the family's clips sample for sample (as the page's output stage brings them to the device's
// rate); export, back to the shipped voice, import (a damaged
// file refused); a recording too long refused and the session kept across a reload; a refused
// or missing microphone and blocked or full storage, each with its message and the game playable.
//
// Set by web/test.sh: NUBBO_WEB_URL (the served page), CHROMIUM (the browser), NUBBO_VOXTOOL
// (the desktop voxtool: it unpacks a voice file through the game's own decoder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { fakeVoiceWav } from './fakevoice.mjs';
import { openParents } from './gate.mjs';
import { CHROMIUM_ARGS } from './screens.mjs';

const URL = process.env.NUBBO_WEB_URL ?? 'http://127.0.0.1:8123/';
const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
const VOXTOOL = process.env.NUBBO_VOXTOOL ?? '';
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SHIPPED = fs.readFileSync(path.join(ROOT, 'data/NUBBO123.VOX'));
const WAIT_MS = 20000;
// Each phrase is recorded this long: longer than the fake voice's pause, so a syllable or parts of
// two are heard, and short enough for the shortest phrase's limit (1.1 s) with the packer's margins.
const TAKE_MS = 800;

let work;
let speaking;   // the fake microphone hears a voice; every request for it is granted
let refusing;   // the fake microphone is there, but the page is not allowed to use it

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-recorder-'));
  const wav = path.join(work, 'voice.wav');
  fs.writeFileSync(wav, fakeVoiceWav());
  speaking = await chromium.launch({
    executablePath: BROWSER, headless: true,
    args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
           `--use-file-for-fake-audio-capture=${wav}`],
  });
  refusing = await chromium.launch({
    executablePath: BROWSER, headless: true,
    args: [...CHROMIUM_ARGS, '--use-fake-device-for-media-stream', '--deny-permission-prompts'],
  });
});

after(async () => {
  await speaking?.close();
  await refusing?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Every buffer the page hands to WebAudio, with its rate: what the game plays.
function watchPlayedBuffers() {
  window.playedBuffers = [];
  const copy = AudioBuffer.prototype.copyToChannel;
  AudioBuffer.prototype.copyToChannel = function (source, channel, start) {
    window.playedBuffers.push({ rate: this.sampleRate, samples: Array.from(source) });
    return copy.call(this, source, channel, start);
  };
}

async function openPage(browser, setUp = null, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (setUp) await page.addInitScript(setUp);
  await page.goto(URL);
  await waitForGame(page);
  return { context, page, errors };
}

// The game has started and shows its menu.
async function waitForGame(page) {
  await page.waitForFunction(() => document.body.classList.contains('started') &&
      !document.body.classList.contains('text-mode'), null, { timeout: WAIT_MS });
}

async function events(page) {
  return (await page.evaluate(() => window.nubboTrace.slice())).map((line) => line.replace(/^\d+ /, ''));
}

// Exercise one up to its first number word, played out: the prompt (clip 20) and that word.
async function playExerciseOne(page) {
  await page.keyboard.press('1');
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const list = await events(page);
    const prompt = list.indexOf('play 20');
    const word = list.findIndex((event, i) => i > prompt && /^play \d+$/.test(event) && event !== 'play 20');
    if (prompt >= 0 && word > prompt && list.indexOf('idle', word) > word) {
      return [20, Number(list[word].split(' ')[1])];
    }
    await page.waitForTimeout(50);
  }
  assert.fail(`exercise one did not speak; trace: ${(await events(page)).join(', ')}`);
}

async function storedVoice(page) {
  const bytes = await page.evaluate(() => NubboVoiceStore.getVoice().then((record) =>
    record ? Array.from(new Uint8Array(record.bytes)) : null));
  return bytes ? Buffer.from(bytes) : null;
}

// The voice file the running game opened, from its folder.
async function gameVoiceFile(page) {
  return Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/nubbo/NUBBO123.VOX'))));
}

// The clips of a voice file as the game decodes them, unpacked by voxtool into WAV files.
function decodedClips(voiceFile, name) {
  const folder = path.join(work, name);
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'NUBBO123.VOX');
  fs.writeFileSync(file, voiceFile);
  execFileSync(VOXTOOL, ['export', file, folder]);
  return (clip) => readWav(fs.readFileSync(path.join(folder, `clip${String(clip).padStart(2, '0')}.wav`)));
}

function readWav(data) {
  assert.equal(data.toString('ascii', 0, 4), 'RIFF');
  let at = 12;
  let rate = 0;
  let bits = 0;
  while (at + 8 <= data.length) {
    const id = data.toString('ascii', at, at + 4);
    const size = data.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      rate = data.readUInt32LE(at + 12);
      bits = data.readUInt16LE(at + 22);
    } else if (id === 'data') {
      const samples = [];
      for (let i = 0; i < size; i += bits / 8) {
        // As the page gets them: 16-bit values over 32768, 8-bit ones shifted up first.
        samples.push(bits === 8 ? ((data[at + 8 + i] - 128) * 256) / 32768 : data.readInt16LE(at + 8 + i) / 32768);
      }
      return { rate, samples };
    }
    at += 8 + size + (size & 1);
  }
  throw new Error('no data in the WAV file');
}

// Through the parents' gate (a 2-second hold), then "Record a voice".
async function openRecorder(page) {
  const dialog = await openParents(page);
  await dialog.getByRole('button', { name: 'Record a voice' }).click();
  await page.locator('#recorder').waitFor({ state: 'visible' });
}

// "Start recording", then the question before the microphone is turned on.
async function startRecording(page) {
  await page.click('#rec-start');
  await page.click('#rec-mic-yes');
}

// Out of the recorder and the parents' area: the keys are the game's again.
async function backToGame(page) {
  if (await page.locator('#recorder').isVisible()) await page.click('#rec-close');
  await page.getByRole('button', { name: 'Back to the game' }).click();
  await page.getByRole('dialog', { name: 'For parents' }).waitFor({ state: 'hidden' });
}

async function message(page) {
  return (await page.textContent('#rec-message')) ?? '';
}

async function waitForMessage(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('rec-message')?.textContent ?? ''),
                             pattern.source, { timeout: WAIT_MS });
}

// Records the phrase on screen for `ms`, starting with `start` (Record or Redo); returns the
// message the page then shows.
async function recordTake(page, ms, start = '#rec-record') {
  await page.click(start);
  await page.waitForFunction(() => document.getElementById('rec-record')?.textContent.includes('Stop'), null,
                             { timeout: WAIT_MS });
  // Stop once the page has that much of the microphone's sound: by its audio clock, which the
  // take is cut by, not the test's own clock (on a busy machine the two drift apart).
  await page.waitForFunction((least) => Number(document.getElementById('rec-time-fill')?.dataset.ms ?? 0) >= least,
                             ms, { timeout: WAIT_MS });
  await page.click('#rec-record');
  await page.waitForFunction(() => /Kept|Press Redo/.test(document.getElementById('rec-message')?.textContent ?? ''),
                             null, { timeout: WAIT_MS });
  return message(page);
}

// Records a take of TAKE_MS that is kept. A loaded machine may click Stop late and make it too
// long: then it is redone, as a person would.
async function keepTake(page, start = '#rec-record') {
  let said = await recordTake(page, TAKE_MS, start);
  for (let again = 0; again < 2 && /must fit in/.test(said); again++) {
    said = await recordTake(page, TAKE_MS, '#rec-redo');
  }
  return said;
}

test('28 phrases recorded, kept, played by the game; exported, removed, imported again', async () => {
  const { context, page, errors } = await openPage(speaking, watchPlayedBuffers);
  try {
    await openRecorder(page);
    await startRecording(page);
    for (let clip = 0; clip < 28; clip++) {
      await page.waitForFunction((text) => document.getElementById('rec-progress')?.textContent === text,
                                 `Phrase ${clip + 1} of 28`, { timeout: WAIT_MS });
      const said = await keepTake(page);
      assert.match(said, /Kept/, `phrase ${clip + 1}: ${said}`);
      // The words name only buttons that are there: the last phrase has no Next.
      if (clip === 27) assert.match(said, /Finish/);
      assert.equal(/Next/.test(said), clip < 27, `phrase ${clip + 1}: ${said}`);
      if (clip < 27) await page.click('#rec-next');
    }
    // The seconds of fitting run in a worker, so the game behind the screen goes on.
    const worker = page.waitForEvent('worker', { timeout: WAIT_MS });
    await page.click('#rec-finish');
    assert.match((await worker).url(), /recorder-worker\.js$/);
    await page.locator('#rec-done').waitFor({ timeout: WAIT_MS });
    const family = await storedVoice(page);
    assert.ok(family, 'the voice is kept');
    assert.equal(family.length, SHIPPED.length);
    assert.ok(!family.equals(SHIPPED), 'the kept voice is the family\'s, not the shipped one');
    // The game now running keeps the voice it started with.
    assert.ok((await gameVoiceFile(page)).equals(SHIPPED));

    // The next start: the game opens the family voice and speaks with it.
    await page.click('#rec-restart');
    await waitForGame(page);
    assert.ok((await gameVoiceFile(page)).equals(family), 'the game\'s NUBBO123.VOX is the kept voice');
    const clips = await playExerciseOne(page);
    const played = await page.evaluate(() => window.playedBuffers);
    assert.equal(played.length, clips.length, 'one buffer for each clip played');
    const familyClip = decodedClips(family, 'family');
    const shippedClip = decodedClips(SHIPPED, 'shipped');
    for (const [i, clip] of clips.entries()) {
      const kept = familyClip(clip);
      // The page's output stage (output.js) brings the clip to the context's rate and holds it
      // under its ceiling: the kept clip, so brought, is what is played.
      const expected = await page.evaluate(([samples, from, to]) =>
        Array.from(NubboOutput.limit(NubboOutput.toRate(Float32Array.from(samples), from, to), to)),
      [kept.samples, kept.rate, played[i].rate]);
      assert.equal(played[i].rate, await page.evaluate(() => {
        const context = new AudioContext();
        context.close();
        return context.sampleRate;
      }), `clip ${clip}: rate`);
      assert.equal(played[i].samples.length, expected.length, `clip ${clip}: length`);
      const worst = played[i].samples.reduce((most, v, k) => Math.max(most, Math.abs(v - expected[k])), 0);
      assert.ok(worst < 1e-6, `clip ${clip}: the game plays other samples than the kept voice holds (${worst})`);
      const shipped = shippedClip(clip);
      assert.ok(shipped.samples.length !== kept.samples.length ||
                shipped.samples.some((v, k) => v !== kept.samples[k]), `clip ${clip} is the shipped one`);
    }
    await page.keyboard.press('Escape');

    // Export: the file downloaded is the kept voice; the parent is told where it went, not the
    // names the computer game uses.
    await openRecorder(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#rec-export')]);
    assert.equal(download.suggestedFilename(), 'nubbo123-family-voice.vox');
    assert.doesNotMatch(await message(page), /NUBBO123\.VOX|desktop|folder/);
    const exported = path.join(work, 'exported.vox');
    await download.saveAs(exported);
    assert.ok(fs.readFileSync(exported).equals(family), 'the exported file is the kept voice');

    // Back to the shipped voice asks first: "no" keeps the family voice, "yes" removes it, and the
    // next start uses the shipped one.
    page.once('dialog', (dialog) => dialog.dismiss());
    await page.click('#rec-shipped');
    await page.waitForTimeout(200);
    assert.ok((await storedVoice(page)).equals(family), 'the family voice went without a yes');
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#rec-shipped');
    await page.locator('#rec-done').waitFor({ timeout: WAIT_MS });
    const done = await page.textContent('#rec-done');
    // It points to the buttons this screen has.
    assert.match(done, /"Go on recording", then Finish/);
    assert.equal(await storedVoice(page), null);
    await page.reload();
    await waitForGame(page);
    assert.ok((await gameVoiceFile(page)).equals(SHIPPED), 'the game is back to the shipped voice');

    // A damaged file is refused with the checker's words and nothing is kept.
    const damaged = Buffer.from(family);
    damaged.fill(0xff, 0, 64);
    const damagedPath = path.join(work, 'damaged.vox');
    fs.writeFileSync(damagedPath, damaged);
    const shortPath = path.join(work, 'short.vox');
    fs.writeFileSync(shortPath, family.subarray(0, 1000));
    for (const bad of [damagedPath, shortPath]) {
      await openRecorder(page);
      await page.setInputFiles('#rec-file', bad);
      await waitForMessage(page, /is not a voice file the game can use: ./);
      assert.equal(await storedVoice(page), null, `${path.basename(bad)} was kept`);
      await page.click('#rec-close');
      await page.locator('#recorder').waitFor({ state: 'hidden' });
    }

    // Import: the exported file comes back and the next start plays it.
    await openRecorder(page);
    await page.setInputFiles('#rec-file', exported);
    await page.locator('#rec-done').waitFor({ timeout: WAIT_MS });
    assert.ok((await storedVoice(page)).equals(family), 'the imported voice is kept');
    await page.click('#rec-restart');
    await waitForGame(page);
    assert.ok((await gameVoiceFile(page)).equals(family));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('on a phone: a take too long stops by itself and is refused in plain words; only Redo records again; ✕ during a take keeps nothing; a reload keeps the takes', async () => {
  const { context, page, errors } = await openPage(speaking, null, { viewport: { width: 390, height: 844 } });
  try {
    await openRecorder(page);
    await startRecording(page);
    await page.waitForFunction(() => document.getElementById('rec-progress')?.textContent === 'Phrase 1 of 28');
    // Each of Record, Listen and Redo on one line at this width.
    const lines = await page.evaluate(() => ['rec-record', 'rec-listen', 'rec-redo'].map((id) => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById(id));
      return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size;
    }));
    assert.deepEqual(lines, [1, 1, 1]);
    const limit = /up to ([\d.]+) s/.exec(await page.textContent('#rec-time-label'))[1];
    // Syllables every second, never stopped: the take stops by itself 4 s after the limit.
    await page.click('#rec-record');
    await waitForMessage(page, /Press Redo/);
    const refused = await message(page);
    assert.match(refused, new RegExp(`^The recording stopped by itself\\. This take is [\\d.]+ seconds; 'One' must fit in ${limit.replace('.', '\\.')} seconds\\. Try saying it a little faster\\.`));
    assert.equal(await page.getAttribute('#rec-message', 'class'), 'rec-message error');
    assert.ok(!(await page.locator('.rec-strip button.done').count()), 'the refused take was kept');
    assert.ok(await page.isEnabled('#rec-listen'), 'a refused take can be heard');
    assert.ok(await page.isEnabled('#rec-redo'));
    // A tap on Stop just after the take stopped by itself starts nothing and keeps the message.
    assert.ok(await page.isDisabled('#rec-record'), 'Record is still active after a refusal');
    await page.evaluate(() => document.getElementById('rec-record').click());
    await page.waitForTimeout(300);
    assert.equal(await message(page), refused);
    assert.match(await keepTake(page, '#rec-redo'), /Kept/);
    await page.click('#rec-next');
    assert.match(await keepTake(page), /Kept/);

    // ✕ in the middle of a take: the take is thrown away.
    await page.click('#rec-next');
    await page.click('#rec-record');
    await page.waitForFunction(() => Number(document.getElementById('rec-time-fill')?.dataset.ms ?? 0) >= 300, null,
                               { timeout: WAIT_MS });
    await page.click('#rec-close');
    await page.waitForTimeout(700);
    assert.deepEqual(await page.evaluate(() => NubboVoiceStore.getTakes().then((t) => Object.keys(t))), ['0', '1']);

    // Half a session survives a reload: it goes on at the first phrase not yet recorded.
    await page.reload();
    await waitForGame(page);
    await openRecorder(page);
    await page.waitForFunction(() => document.getElementById('rec-start')?.textContent === 'Go on recording (2 of 28 done)');
    await startRecording(page);
    await page.waitForFunction(() => document.getElementById('rec-progress')?.textContent === 'Phrase 3 of 28');
    assert.equal(await page.locator('.rec-strip button.done').count(), 2);
    page.once('dialog', (dialog) => dialog.accept());
    await page.click('#rec-home');
    await page.click('#rec-delete');
    await page.waitForFunction(() => document.getElementById('rec-start')?.textContent === 'Start recording');
    assert.deepEqual(await page.evaluate(() => NubboVoiceStore.getTakes().then((t) => Object.keys(t))), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a refused or missing microphone gets its message and the game plays on', async () => {
  const noMicrophone = () => {
    navigator.mediaDevices.getUserMedia = () =>
      Promise.reject(new DOMException('Requested device not found', 'NotFoundError'));
  };
  const cases = [
    // Chromium itself refuses: the permission prompt is answered "no".
    { name: 'refused', browser: () => refusing, setUp: null, expected: /The microphone was not allowed/ },
    // What Chromium answers on a machine with no microphone at all.
    { name: 'missing', browser: () => speaking, setUp: noMicrophone, expected: /No microphone found/ },
  ];
  for (const { name, browser, setUp, expected } of cases) {
    const { context, page, errors } = await openPage(browser(), setUp);
    try {
      await openRecorder(page);
      await startRecording(page);
      await waitForMessage(page, expected);
      assert.ok(await page.locator('#rec-message button', { hasText: 'Try again' }).isVisible(), name);
      await page.click('#rec-record');
      await waitForMessage(page, expected);
      // Esc closes the screen, Esc again the parents' area; the keys are the game's again.
      await page.keyboard.press('Escape');
      await page.locator('#recorder').waitFor({ state: 'hidden' });
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'For parents' }).waitFor({ state: 'hidden' });
      assert.deepEqual(await events(page), [], `${name}: a key reached the game while the screen was open`);
      await playExerciseOne(page);
      assert.deepEqual(errors, [], name);
    } finally {
      await context.close();
    }
  }
});

test('blocked or full storage gets its message and the game plays on', async () => {
  const blocked = () => {
    Object.defineProperty(window, 'indexedDB', {
      get() { throw new DOMException('The user denied permission to access the database.', 'SecurityError'); },
    });
  };
  const full = () => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      if (this.name === 'voice') throw new DOMException('Quota exceeded', 'QuotaExceededError');
      return put.apply(this, args);
    };
  };
  const good = path.join(work, 'shipped.vox');
  fs.writeFileSync(good, SHIPPED);
  const cases = [
    { name: 'blocked', setUp: blocked, expected: /keeps no storage for this page/ },
    { name: 'full', setUp: full, expected: /storage for this page is full/ },
  ];
  for (const { name, setUp, expected } of cases) {
    const { context, page, errors } = await openPage(speaking, setUp);
    try {
      await openRecorder(page);
      await page.setInputFiles('#rec-file', good);
      await waitForMessage(page, expected);
      await backToGame(page);
      await playExerciseOne(page);
      assert.ok((await gameVoiceFile(page)).equals(SHIPPED), name);
      assert.deepEqual(errors, [], name);
    } finally {
      await context.close();
    }
  }
});
