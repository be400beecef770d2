// The page in a plain browser, with no shell: every call goes to the local
// simulation, which plays a whole port on the page's clock.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './helpers/browser.mjs';

const SAMPLE_FOLDER = '/home/player/Downloads/NHB Lantern Quarter PC';

const openPage = useHarness();

async function openSimulated() {
  const d = await openPage({ shell: false, clock: true });
  const now = await d.page.evaluate(() => Date.now());
  await d.page.clock.pauseAt(now + 1000);
  return d;
}

// A file dropped from the desktop into a plain browser.
function domDrop(page, name) {
  return page.evaluate((n) => {
    const data = new DataTransfer();
    data.items.add(new File(['x'], n));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, name);
}

describe('the page without a shell', () => {
  test('a simulated port runs from the picker to "done"', async () => {
    const d = await openSimulated();
    const { page } = d;
    assert.equal(await page.evaluate(() => 'webkit' in window), false);
    await page.click('.dropzone');
    await d.waitScreen('checking');
    await page.clock.runFor(900);
    await d.waitScreen('ready');
    assert.equal(await d.text('.apk-name'), 'nhb-lantern-quarter-4.4.243.apk');
    assert.equal(await d.text('.folder-path'), SAMPLE_FOLDER);
    await d.click('Port it');
    assert.equal(await d.text('.count'), '1 of 4 selected');
    await d.click('Continue');
    await d.click('Okay, choose APK');
    await d.click('Choose WBY APK');
    await page.waitForSelector('.wby-status.pending');
    await page.clock.runFor(700);
    await page.waitForSelector('.wby-status.ok');
    await d.click('Import and port');
    await d.waitScreen('working');
    await page.clock.runFor(500 + 900 + 40 * 80);
    assert.match(await d.text('.stage.current .stage-count'), /^\d{3},?\d* \/ 1,534$/);
    await page.clock.runFor(61 * 80 + 600 + 100);
    await d.waitScreen('done');
    assert.equal(await d.text('.done-where'), `${SAMPLE_FOLDER} \u00b7 shortcut on your desktop`);
    assert.deepEqual(d.problems, []);
    await d.close();
  });

  test('cancelling the simulation, and a dropped file that is not an APK', async () => {
    const d = await openSimulated();
    const { page } = d;
    await domDrop(page, 'notes.txt');
    await d.waitScreen('checking');
    assert.equal(await d.text('.checking-line'), 'Checking notes.txt');
    await page.clock.runFor(900);
    await d.waitScreen('error');
    assert.equal(await d.text('.error-message'), 'This file could not be opened as an APK (invalid Zip archive).');

    await domDrop(page, 'Game.APK');
    await page.clock.runFor(900);
    await d.waitScreen('ready');
    assert.equal(await d.text('.folder-path'), 'NHB Lantern Quarter PC');
    await page.click('.check:has-text("Enable mods")');
    await d.click('Port it');
    await page.clock.runFor(500 + 900 + 10 * 80);
    await d.click('Cancel');
    await page.clock.runFor(200);
    await d.waitScreen('ready');
    await d.close();
  });
});
