// The progress display in Chromium, with the page's clock under the test's
// control, and the look of the page at the window's smallest and a large size.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { MIN_WINDOW, useHarness } from './helpers/browser.mjs';

const APK = '/home/me/Downloads/nhb.apk';
const FOLDER = '/home/me/Downloads/NHB Lantern Quarter PC';
const FULL = '\u2588';
const DOT = '\u00b7';

const openPage = useHarness();

async function openWorking({ viewport } = {}) {
  const d = await openPage({ clock: true, viewport });
  await d.drop(APK);
  await d.waitScreen('ready');
  await d.click('Port it');
  await d.click('Continue');
  await d.click('Skip 3D characters');
  await d.waitScreen('working');
  return d;
}

async function pauseClock(d) {
  const now = await d.page.evaluate(() => Date.now());
  await d.page.clock.pauseAt(now + 1000);
}

// What the working screen shows: marks, labels with counts, bar, percentage,
// status line.
function workingState(d) {
  return d.page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    return {
      marks: [...document.querySelectorAll('.stage-mark')].map((e) => e.textContent).join(''),
      where: [...document.querySelectorAll('.stage')].map((e) => e.className.replace('stage ', '')),
      counts: [...document.querySelectorAll('.stage-count')].map((e) => e.textContent),
      bar: q('.bar-cells').textContent,
      pct: q('.bar-pct').textContent,
      now: q('.bar').getAttribute('aria-valuenow'),
      status: q('.status-line').textContent,
    };
  });
}

describe('the progress display in Chromium', () => {
  test('the working screen follows the payloads: stages, bar, sizes and time left', async () => {
    const d = await openWorking();
    await pauseClock(d);

    let s = await workingState(d);
    assert.equal(s.marks, `\u25b8${DOT.repeat(4)}`);
    assert.deepEqual(s.where, ['current', 'future', 'future', 'future', 'future']);
    assert.equal(s.pct, DOT.repeat(3));
    assert.equal(s.now, null);
    assert.equal([...s.bar].filter((c) => c === FULL).length, 5, 'the block bounces before the first payload');
    assert.equal(s.status, `Into ${FOLDER}`);

    await d.progress('checking');
    s = await workingState(d);
    assert.equal(s.pct, '1.0%');
    assert.equal(s.now, '1');
    assert.equal(s.bar, '\u258d' + DOT.repeat(39));

    await d.progress('tables');
    s = await workingState(d);
    assert.equal(s.marks, `\u2713\u25b8${DOT.repeat(3)}`);
    assert.equal(s.pct, '3.0%');

    await d.progress('assets', 1203, 1534, 500_000_000, 1_328_000_000);
    s = await workingState(d);
    assert.deepEqual(s.where, ['past', 'past', 'current', 'future', 'future']);
    assert.deepEqual(s.counts, ['', '', '1,203 / 1,534', '', '']);
    assert.equal(s.status, '500 MB of 1.3 GB', 'no estimate before 1.5 s');
    await d.page.clock.runFor(2000);
    await d.progress('assets', 1300, 1534, 700_000_000, 1_328_000_000);
    s = await workingState(d);
    assert.equal(s.status, `700 MB of 1.3 GB ${DOT} about 6s left`);
    assert.equal(s.pct, '53.5%');
    assert.equal(s.now, '53');
    assert.equal(s.bar, FULL.repeat(21) + '\u258d' + DOT.repeat(18));
    await d.shot('working-assets');

    await d.progress('assets', 0, 0, 0, 0);
    s = await workingState(d);
    assert.deepEqual(s.counts, ['', '', '', '', '']);
    assert.equal(s.status, '0 KB of 0 KB');
    assert.equal(s.pct, '5.0%');

    await d.progress('installing', 0, 0, 1, 1);
    s = await workingState(d);
    assert.equal(s.pct, '98.0%');
    assert.equal(s.bar, FULL.repeat(39) + '\u258f');
    assert.equal(s.status, `Into ${FOLDER}`);

    await d.progress('mod-assets', 14, 14, 14, 14);
    s = await workingState(d);
    assert.equal(s.marks, `${'\u2713'.repeat(4)}\u25b8`);
    assert.equal(s.pct, '100%');
    assert.equal(s.now, '100');
    assert.equal(s.bar, FULL.repeat(39) + '\u2589');
    await d.shot('working-import');
    assert.deepEqual(d.problems, []);
    await d.close();
  });

  test('the time left is forgotten between stages and needs fresh samples', async () => {
    const d = await openWorking();
    await pauseClock(d);
    await d.progress('assets', 1, 10, 0, 10_000_000);
    await d.page.clock.runFor(2000);
    await d.progress('assets', 2, 10, 2_000_000, 10_000_000);
    assert.equal((await workingState(d)).status, `2 MB of 10 MB ${DOT} about 8s left`);
    await d.progress('tables');
    await d.page.clock.runFor(100);
    await d.progress('assets', 3, 10, 3_000_000, 10_000_000);
    assert.equal((await workingState(d)).status, '3 MB of 10 MB');
    // A copy that stalls for more than 5 s shows no estimate.
    await d.page.clock.runFor(2000);
    await d.progress('assets', 4, 10, 4_000_000, 10_000_000);
    assert.equal((await workingState(d)).status, `4 MB of 10 MB ${DOT} about 12s left`);
    await d.page.clock.runFor(6000);
    await d.progress('assets', 4, 10, 4_000_000, 10_000_000);
    await d.page.clock.runFor(1000);
    await d.progress('assets', 4, 10, 4_000_000, 10_000_000);
    assert.equal((await workingState(d)).status, '4 MB of 10 MB');
    await d.close();
  });

  test('checking sweeps the block one cell every 110 ms, there and back', async () => {
    const d = await openPage({ clock: true, shell: { inspect_apk: { hold: true } } });
    await d.drop(APK);
    await d.waitScreen('checking');
    await pauseClock(d);
    const start = async () => (await d.text('.bar-cells')).indexOf(FULL);
    const first = await start();
    await d.page.clock.runFor(110);
    assert.equal(await start(), first + 1);
    await d.page.clock.runFor(110 * (23 - first - 1));
    assert.equal(await start(), 23);
    await d.page.clock.runFor(110 * 23);
    assert.equal(await start(), 0);
    await d.close();
  });

  test('the page fits the smallest window and grows with a large one', async () => {
    // Nothing spills out of the window (the page itself does not scroll) and
    // no text runs out of the box that holds it.
    const spills = (d) => d.page.evaluate(() => {
      const out = [];
      const page = document.querySelector('.page');
      if (page.scrollHeight > page.clientHeight) out.push('the page scrolls');
      if (document.body.scrollWidth > window.innerWidth) out.push('the body is wider than the window');
      for (const el of document.querySelectorAll('.screen *')) {
        const style = getComputedStyle(el);
        if (style.overflowX !== 'visible' || el.clientWidth === 0) continue;
        if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.tagName.toLowerCase()}.${el.className}`);
      }
      return out;
    });
    const small = await openWorking({ viewport: MIN_WINDOW });
    await pauseClock(small);
    await small.progress('assets', 800, 1534, 700_000_000, 1_328_000_000);
    await small.shot('min-working');
    assert.deepEqual(await spills(small), []);
    await small.emit('dizoda://failed', 'Cancelled.');
    await small.waitScreen('ready');
    await small.shot('min-ready');
    assert.deepEqual(await spills(small), []);
    await small.click('Port it');
    await small.waitScreen('mods');
    await small.shot('min-mods');
    assert.deepEqual(await spills(small), []);
    await small.close();

    const large = await openPage({ viewport: { width: 1600, height: 1000 } });
    await large.shot('large-idle');
    await large.close();
  });
});
