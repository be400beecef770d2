// Starts Debian's Chromium headless against the staged page and gives each
// test a fresh page with the fake shell in place.

import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { stagePage } from '../../tools/stage-page.mjs';
import { installFakeShell } from './fake-shell.js';
import { serveFolder } from './server.mjs';

const CHROMIUM = process.env.ZOQ_CHROMIUM ?? '/usr/bin/chromium';
export const SHOT_DIR = process.env.ZOQ_UI_SHOT_DIR ?? join(tmpdir(), 'zoq-ui-shots');

// The window's fixed size, and its minimum.
export const WINDOW = { width: 1040, height: 700 };
export const MIN_WINDOW = { width: 900, height: 640 };

export async function startHarness() {
  const scratch = mkdtempSync(join(tmpdir(), 'zoq-ui-'));
  const server = await serveFolder(stagePage(join(scratch, 'page')));
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    timeout: 60_000,
    // launch() gives the browser a fresh temporary profile of its own.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  mkdirSync(SHOT_DIR, { recursive: true });

  return {
    url: server.url,
    // A new page; shell: false leaves the bridge without a shell (the
    // simulation), otherwise shell holds answers that replace the defaults.
    async open({ shell = {}, viewport = WINDOW, clock = false } = {}) {
      const context = await browser.newContext({ viewport, locale: 'en-US', reducedMotion: 'reduce' });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (err) => problems.push(String(err)));
      page.on('console', (msg) => {
        if (msg.type() === 'error') problems.push(msg.text());
      });
      if (clock) await page.clock.install({ time: 0 });
      if (shell !== false) await page.addInitScript(installFakeShell, shell);
      await page.goto(server.url);
      await page.waitForSelector('.card[data-screen="idle"]');
      return new PageDriver(page, context, problems);
    },
    async close() {
      await browser.close();
      await server.close();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// One browser for the test file that calls this; answers the function that
// opens a fresh page in it.
export function useHarness() {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.close();
  });
  return (options) => harness.open(options);
}

export class PageDriver {
  constructor(page, context, problems) {
    this.page = page;
    this.context = context;
    this.problems = problems;
  }

  card() {
    return this.page.locator('.card');
  }

  async screen() {
    return this.card().getAttribute('data-screen');
  }

  async waitScreen(kind) {
    await this.page.waitForSelector(`.card[data-screen="${kind}"]`, { timeout: 5000 });
  }

  // Every message the page posted, as {command, args}.
  calls() {
    return this.page.evaluate(() => window.__fakeShell.calls);
  }

  async commands() {
    return (await this.calls()).map((c) => c.command);
  }

  async callsOf(command) {
    return (await this.calls()).filter((c) => c.command === command).map((c) => c.args);
  }

  async waitCalls(command, count = 1) {
    await this.page.waitForFunction(([c, n]) => window.__fakeShell.calls.filter((x) => x.command === c).length >= n,
      [command, count], { timeout: 5000 });
  }

  setAnswer(command, answer) {
    return this.page.evaluate(([c, a]) => { window.__fakeShell.answers[c] = a; }, [command, answer]);
  }

  release(command, answer) {
    return this.page.evaluate(([c, a]) => window.__fakeShell.release(c, a), [command, answer]);
  }

  emit(event, payload) {
    return this.page.evaluate(([e, p]) => window.__fakeShell.emit(e, p), [event, payload]);
  }

  drop(...paths) {
    return this.emit('shell://file-drop', { type: 'drop', paths });
  }

  progress(stage, filesDone = 0, filesTotal = 0, bytesDone = 0, bytesTotal = 0) {
    return this.emit('dizoda://progress', { stage, filesDone, filesTotal, bytesDone, bytesTotal });
  }

  // The stored texts of the elements that match, in document order.
  texts(selector) {
    return this.page.locator(selector).allTextContents();
  }

  text(selector) {
    return this.page.locator(selector).first().textContent();
  }

  // The card's button with exactly this label.
  button(label) {
    const exact = new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
    return this.page.locator('.card button').filter({ hasText: exact });
  }

  click(label) {
    return this.button(label).click();
  }

  async shot(name) {
    await this.page.evaluate(() => document.fonts.ready);
    await this.page.screenshot({ path: join(SHOT_DIR, `${name}.png`) });
  }

  close() {
    return this.context.close();
  }
}
