// The page checks in Firefox: Debian's firefox-esr, headless, driven by puppeteer-core over
// WebDriver BiDi (no browser download), on a fresh profile of its own.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

import { pageChecks } from './engines.mjs';

const FIREFOX = process.env.FIREFOX ?? '/usr/bin/firefox-esr';

let browser = null;
let page = null;
let profile = null;

const firefox = {
  name: 'Firefox',

  async start() {
    if (!fs.existsSync(FIREFOX)) return `${FIREFOX} is not installed (apt-get install firefox-esr)`;
    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nubbo-firefox-'));
    try {
      browser = await puppeteer.launch({
        browser: 'firefox',
        protocol: 'webDriverBiDi',
        executablePath: FIREFOX,
        headless: true,
        userDataDir: profile,
        // Sound may start without a key press, as the other engines' tests allow.
        extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false },
      });
    } catch (error) {
      return `Firefox did not start (${String(error.message).split('\n')[0]})`;
    }
    page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    return null;
  },

  async open(url) {
    await page.goto(url);
  },

  evaluate(expression) {
    return page.evaluate(`(${expression})`);
  },

  async press(key) {
    await page.keyboard.press(key);
  },

  async stop() {
    await browser?.close().catch(() => {});
    browser = null;
    if (profile) fs.rmSync(profile, { recursive: true, force: true });
    profile = null;
  },
};

pageChecks(firefox);
