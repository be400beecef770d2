// The page's screens and flow in Chromium, against a fake shell that records
// every call and lets the test send the native side's events.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useHarness } from './helpers/browser.mjs';

const APK = '/home/me/Downloads/nhb-4.4.243.apk';
const FOLDER = '/home/me/Downloads/NHB Lantern Quarter PC';
const WBY = '/home/me/Downloads/wby.apk';
const GAME_PICKER = { title: 'Choose your NHB: Lantern Quarter APK', directory: false, filters: [{ name: 'Android app', extensions: ['apk'] }] };
const WBY_PICKER = { title: 'Choose your Westbay Yarns 2.4.379 APK', directory: false, filters: [{ name: 'Android app', extensions: ['apk'] }] };
const FOLDER_PICKER = { title: 'Where should the game go?', directory: true, filters: [] };
const MIDDOT = '\u00b7';

const openPage = useHarness();

// Opens the page and takes the game APK to the "ready" screen by a drop.
async function openReady(shell = {}) {
  const d = await openPage({ shell });
  await d.drop(APK);
  await d.waitScreen('ready');
  return d;
}

async function chooseValidWby(d) {
  await d.click('Port it');
  await d.click('Continue');
  await d.waitScreen('wby-offer');
  await d.click('Okay, choose APK');
  await d.drop(WBY);
  await d.page.waitForSelector('.wby-status.ok');
}

describe('the page in Chromium', () => {
  test('one whole port: every screen, its texts and the calls in order', async () => {
    const d = await openPage({ shell: { inspect_apk: { hold: true }, inspect_wby_apk: { hold: true } } });
    const { page } = d;

    // idle, with the frame around the card
    assert.equal(await page.title(), 'ZOQ-Native Dizoda');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.deepEqual(await d.texts('.titlebar span'), ['ZOQ-Native Dizoda', 'v0.5.0', '']);
    assert.deepEqual(await page.locator('.titlebar button').evaluateAll((bs) => bs.map((b) => [b.title, b.getAttribute('aria-label')])),
      [['Minimize', 'Minimize'], ['Close', 'Close']]);
    assert.equal(await page.getAttribute('.logo', 'alt'), 'ZOQ-Native, the PC port');
    assert.equal(await page.locator('.notice').isVisible(), false);
    assert.equal(await d.text('.footer-text'),
      'Uses your own copy of the game: nothing from Brightforge is downloaded or included. A fan project, not affiliated with Brightforge Games or Corvane. Source · Discord');
    assert.deepEqual(await d.texts('.dropzone > span'), ['', 'Drop your APK here', 'or click to choose it']);
    assert.deepEqual(await d.texts('.step-n'), ['1', '2', '3']);
    assert.deepEqual(await d.texts('.step-title'), ['Drop your APK', 'Port it', 'Play']);
    assert.deepEqual(await d.texts('.step-text'), [
      'NHB: Lantern Quarter for Android, version 4.4.243.',
      'The game files go into a new folder. Takes a minute.',
      'Start NHBZOQ.exe, or the shortcut on your desktop.',
    ]);
    await d.shot('idle');

    // checking: the picker's path is inspected; drops are ignored meanwhile
    await d.setAnswer('shell:open_dialog', { value: APK });
    await page.click('.dropzone');
    await d.waitScreen('checking');
    assert.equal(await d.text('.checking-line'), 'Checking nhb-4.4.243.apk');
    assert.equal(await page.getAttribute('.card [role=progressbar]', 'aria-valuenow'), null);
    assert.equal(await page.locator('.card .bar-pct').count(), 0);
    const firstBar = await d.text('.bar-cells');
    assert.equal([...firstBar].length, 28);
    await page.waitForFunction((b) => document.querySelector('.bar-cells').textContent !== b, firstBar);
    await d.drop('/elsewhere/other.apk');
    await d.shot('checking');
    await d.release('inspect_apk', {
      value: { path: APK, fileName: 'nhb-4.4.243.apk', version: '4.4.243', files: 1534, bytes: 1392000000, suggestedFolder: FOLDER },
    });

    // ready
    await d.waitScreen('ready');
    assert.equal(await d.text('.apk-name'), 'nhb-4.4.243.apk');
    assert.equal(await page.getAttribute('.apk-name', 'title'), APK);
    assert.equal(await d.text('.apk-summary'), `NHB: Lantern Quarter 4.4.243 ${MIDDOT} 1,534 files ${MIDDOT} needs 1.4 GB`);
    assert.equal(await d.text('.field .label'), 'Install to');
    assert.equal(await d.text('.folder-path'), FOLDER);
    assert.equal(await page.getAttribute('.folder-path', 'title'), FOLDER);
    assert.deepEqual(await d.texts('.card button'), ['Other APK', 'Change', 'Port it']);
    assert.deepEqual(await d.texts('.check'), ['Enable mods (choose premade mods next)', 'Shortcut on the desktop']);
    assert.deepEqual(await page.locator('.check input').evaluateAll((xs) => xs.map((x) => x.checked)), [true, true]);
    await d.shot('ready');

    // mods
    await d.click('Port it');
    await d.waitScreen('mods');
    assert.equal(await d.text('h2'), 'Choose which mods to include');
    assert.equal(await d.text('.count'), '1 of 4 selected');
    assert.equal(await d.text('.screen-mods .fine'),
      'The mod menu (F4, or Start on a controller) is always included, so you can switch the chosen mods on and off in the game. Mods you leave out here are not copied.');
    assert.equal(await page.getAttribute('[role=group]', 'aria-label'), 'Premade mods');
    assert.deepEqual(await d.texts('.mod-name'), ['Adswap', 'Enhancements', 'Multiplayer', 'Trainer Kit']);
    assert.deepEqual(await d.texts('.mod-meta'), Array(4).fill(null).map((_, i) =>
      `v${['1.1', '1.0', '2.0', '2.0'][i]} ${MIDDOT} by ZOQ team`));
    assert.deepEqual(await page.locator('.mod').evaluateAll((ms) => ms.map((m) => [...m.querySelectorAll('.badge')].map((b) => b.textContent))),
      [['61 textures'], ['code'], ['code'], ['code']]);
    assert.equal(await d.text('.mod[data-folder=Adswap] .mod-desc'), 'One picture on every advert in the city.');
    const checked = () => page.locator('.mod').evaluateAll((ms) => ms.map((m) => m.getAttribute('aria-checked')));
    assert.deepEqual(await checked(), ['false', 'true', 'false', 'false']);
    assert.equal(await d.button('Select all').isEnabled(), true);
    await d.click('Select all');
    assert.equal(await d.text('.count'), '4 of 4 selected');
    assert.equal(await d.button('Select all').isEnabled(), false);
    await d.click('Select none');
    assert.equal(await d.text('.count'), '0 of 4 selected');
    assert.equal(await d.button('Select none').isEnabled(), false);
    // Cards act as checkboxes, by mouse and by keyboard; the order of choosing is kept.
    await page.click('.mod[data-folder=TrainerKit]');
    await page.focus('.mod[data-folder=Enhancements]');
    await page.keyboard.press('Space');
    await page.click('.mod[data-folder=Multiplayer]');
    await page.click('.mod[data-folder=Multiplayer]');
    assert.deepEqual(await checked(), ['false', 'true', 'false', 'true']);
    assert.equal(await d.text('.count'), '2 of 4 selected');
    await d.shot('mods');

    // the sibling game's offer
    await d.click('Continue');
    await d.waitScreen('wby-offer');
    assert.equal(await d.text('h2'), 'Enhancements: optional 3D characters');
    assert.deepEqual(await d.texts('.screen-offer p'), [
      'This mod needs an extra Westbay Yarns APK for its 3D people to work. Choose your own Android version 2.4.379 APK to import the models, animations and textures.',
      'You can skip this. The third-person camera and lighting still work with Lantern Quarter\u2019 original sprites. Imported people use WBY appearances, including Marlo as the player.',
    ]);
    assert.deepEqual(await d.texts('.card button'), ['Skip 3D characters', 'Okay, choose APK']);
    await d.shot('wby-offer');

    // the sibling APK: refused once, then verified
    await d.click('Okay, choose APK');
    await d.waitScreen('wby');
    assert.equal(await d.text('h2'), 'Import Westbay Yarns characters');
    assert.equal(await d.text('.lead'), 'Choose Westbay Yarns for Android 2.4.379.');
    assert.equal(await d.text('.lead b'), '2.4.379');
    assert.equal(await d.text('.wby-file'), 'You can also drop the WBY APK here.');
    assert.deepEqual(await d.texts('.card button'), ['Choose WBY APK', 'Skip', 'Import and port']);
    assert.equal(await d.button('Import and port').isEnabled(), false);
    await d.drop('/home/me/Downloads/old-wby.apk');
    await page.waitForSelector('.wby-status.pending');
    assert.equal(await d.text('.wby-status'), 'Checking the package, version and character archive\u2026');
    assert.equal(await d.text('.wby-file'), 'old-wby.apk');
    for (const label of ['Choose WBY APK', 'Skip', 'Import and port']) assert.equal(await d.button(label).isEnabled(), false, label);
    await d.drop('/ignored/while/checking.apk');
    await d.shot('wby-checking');
    await d.release('inspect_wby_apk', { error: 'This APK is com.example 1.0. Choose Westbay Yarns for Android 2.4.379.' });
    await page.waitForSelector('.wby-status.err[role=alert]');
    assert.equal(await d.text('.wby-status'), 'This APK is com.example 1.0. Choose Westbay Yarns for Android 2.4.379.');
    assert.equal(await d.button('Import and port').isEnabled(), false);
    await d.shot('wby-error');
    await d.setAnswer('shell:open_dialog', { value: WBY });
    await d.setAnswer('inspect_wby_apk', { value: 14 });
    await d.click('Choose WBY APK');
    await page.waitForSelector('.wby-status.ok');
    assert.equal(await d.text('.wby-status'), 'Westbay Yarns 2.4.379 verified. Its character assets will be imported into Enhancements.');
    assert.equal(await d.text('.wby-file'), 'wby.apk');
    await d.shot('wby-verified');

    // working, then done
    await d.click('Import and port');
    await d.waitScreen('working');
    assert.deepEqual(await d.texts('.stage-label'), [
      'Checking the APK', "Reading the game's tables", 'Copying the game files', 'Installing the game', 'Importing WBY characters',
    ]);
    assert.equal(await d.text('.working-title'), 'Porting');
    assert.equal(await d.text('.status-line'), `Into ${FOLDER}`);
    assert.deepEqual(await d.texts('.card button'), ['Cancel']);
    await d.emit('dizoda://finished', { exe: `${FOLDER}/NHBZOQ.exe`, folder: FOLDER, shortcut: '/home/me/Desktop/NHB Lantern Quarter.desktop' });
    await d.waitScreen('done');
    assert.equal(await d.text('h2'), 'Ready to play');
    assert.equal(await d.text('.done-where'), `${FOLDER} ${MIDDOT} shortcut on your desktop`);
    assert.equal(await page.getAttribute('.done-where .folder-path', 'title'), FOLDER);
    assert.deepEqual(await d.texts('.card button'), ['Play', 'Show folder', 'Port another APK']);
    await d.shot('done');
    await d.click('Play');
    await d.click('Show folder');
    await d.waitCalls('shell:reveal');

    const calls = await d.calls();
    assert.deepEqual(calls.map((c) => c.command), [
      'bundled_mods', 'bundled_game', 'shell:open_dialog', 'inspect_apk', 'free_folder',
      'inspect_wby_apk', 'shell:open_dialog', 'inspect_wby_apk', 'start_port', 'play', 'shell:reveal',
    ]);
    const args = (i) => calls[i].args;
    assert.deepEqual(args(2), GAME_PICKER);
    assert.deepEqual(args(3), { path: APK });
    assert.deepEqual(args(4), { folder: FOLDER });
    assert.deepEqual(args(5), { path: '/home/me/Downloads/old-wby.apk', version: '2.4.379' });
    assert.deepEqual(args(6), WBY_PICKER);
    assert.deepEqual(args(7), { path: WBY, version: '2.4.379' });
    assert.equal(JSON.stringify(args(8)), JSON.stringify({
      apk: APK, folder: FOLDER, withModkit: true, shortcut: true, mods: ['TrainerKit', 'Enhancements'], wbyApk: WBY,
    }));
    assert.deepEqual(args(9), { exe: `${FOLDER}/NHBZOQ.exe` });
    assert.deepEqual(args(10), { path: `${FOLDER}/NHBZOQ.exe` });

    await d.click('Port another APK');
    await d.waitScreen('idle');
    assert.deepEqual(d.problems, []);
    await d.close();
  });

  test('Cancel goes back to "ready" and the port can start again at once; mods off skips the chooser', async () => {
    const d = await openReady();
    await d.page.click('.check:has-text("Enable mods")');
    await d.page.click('.check:has-text("Shortcut")');
    await d.click('Port it');
    await d.waitScreen('working');
    await d.click('Cancel');
    await d.waitCalls('cancel_port');
    assert.equal(await d.screen(), 'working', 'the page waits for the event');
    await d.emit('dizoda://failed', 'Cancelled.');
    await d.waitScreen('ready');
    assert.equal(await d.text('.folder-path'), FOLDER);
    assert.deepEqual(await d.page.locator('.check input').evaluateAll((xs) => xs.map((x) => x.checked)), [false, false]);
    await d.click('Port it');
    await d.waitCalls('start_port', 2);
    const starts = await d.callsOf('start_port');
    const expected = { apk: APK, folder: FOLDER, withModkit: false, shortcut: false, mods: ['Enhancements'], wbyApk: null };
    assert.deepEqual(starts, [expected, expected]);
    assert.deepEqual(await d.callsOf('cancel_port'), [{}]);
    await d.close();
  });

  test('a failed port offers Try again, which skips the offer while a sibling APK is chosen', async () => {
    const d = await openReady();
    await chooseValidWby(d);
    await d.click('Import and port');
    await d.waitScreen('working');
    await d.emit('dizoda://failed', 'No space left on device (os error 28)');
    await d.waitScreen('error');
    assert.equal(await d.text('h2'), 'That did not work');
    assert.equal(await d.text('.error-message'), 'No space left on device (os error 28)');
    assert.deepEqual(await d.texts('.card button'), ['Try again', 'Choose another APK', 'Start over']);
    assert.equal(await d.page.locator('.error-message').evaluate((e) => getComputedStyle(e).userSelect), 'text');
    await d.shot('error');

    await d.click('Try again');
    await d.waitScreen('mods');
    await d.click('Continue');
    await d.waitScreen('working');
    await d.emit('dizoda://failed', 'Disk is full.');
    await d.waitScreen('error');
    // Without Enhancements the sibling APK is not sent, although it is still chosen.
    await d.click('Try again');
    await d.page.click('.mod[data-folder=Enhancements]');
    await d.setAnswer('start_port', { error: 'A port is already running.' });
    await d.click('Continue');
    await d.waitScreen('error');
    assert.equal(await d.text('.error-message'), 'A port is already running.');
    assert.equal(await d.button('Try again').count(), 1);

    const starts = await d.callsOf('start_port');
    assert.deepEqual(starts.map((s) => [s.mods, s.wbyApk]), [
      [['Enhancements'], WBY], [['Enhancements'], WBY], [[], null],
    ]);
    await d.close();
  });

  test('a failed inspection has no Try again; Choose another APK and Start over', async () => {
    const d = await openPage({ shell: { inspect_apk: { error: 'That is a folder. Drop the APK file itself.' } } });
    await d.drop('/home/me/Downloads');
    await d.waitScreen('error');
    assert.equal(await d.text('.error-message'), 'That is a folder. Drop the APK file itself.');
    assert.deepEqual(await d.texts('.card button'), ['Choose another APK', 'Start over']);
    await d.setAnswer('inspect_apk', [{ value: { path: APK, fileName: 'x.apk', version: '4.4.243', files: 3, bytes: 67108867, suggestedFolder: FOLDER } }]);
    await d.setAnswer('free_folder', { error: 'Free folder failed' });
    await d.setAnswer('shell:open_dialog', { value: APK });
    await d.click('Choose another APK');
    await d.page.waitForFunction(() => document.querySelector('.error-message')?.textContent === 'Free folder failed');
    assert.deepEqual(await d.texts('.card button'), ['Choose another APK', 'Start over']);
    // A cancelled picker does nothing.
    await d.setAnswer('shell:open_dialog', { value: null });
    await d.click('Choose another APK');
    await d.waitCalls('shell:open_dialog', 2);
    await d.click('Start over');
    await d.waitScreen('idle');
    assert.deepEqual(await d.commands(), ['bundled_mods', 'bundled_game', 'inspect_apk', 'shell:open_dialog', 'inspect_apk', 'free_folder', 'shell:open_dialog']);
    await d.close();
  });

  test('drops: the overlay, the first path only, new APKs forget the sibling APK, ignored while working', async () => {
    const d = await openReady();
    const overlay = d.page.locator('.drop-overlay');
    await d.emit('shell://file-drop', { type: 'enter', paths: [] });
    await overlay.waitFor({ state: 'visible' });
    assert.equal(await overlay.textContent(), 'Drop to port it');
    await d.shot('drop-overlay');
    await d.emit('shell://file-drop', { type: 'leave', paths: [] });
    await overlay.waitFor({ state: 'hidden' });

    // A new APK on "error" after a chosen sibling APK: the offer comes again.
    await chooseValidWby(d);
    await d.click('Import and port');
    await d.waitScreen('working');
    await d.emit('shell://file-drop', { type: 'over', paths: [] });
    assert.equal(await overlay.isVisible(), false, 'no overlay while working');
    await d.drop('/while/working.apk');
    await d.emit('dizoda://failed', 'boom');
    await d.waitScreen('error');
    await d.drop('/b/second.apk', '/b/third.apk');
    await d.waitScreen('ready');
    await d.click('Port it');
    await d.click('Continue');
    await d.waitScreen('wby-offer');
    await d.click('Skip 3D characters');
    await d.waitScreen('working');

    // Drops on "mods" and "done" start fresh inspections too.
    await d.emit('dizoda://finished', { exe: 'C:\\Games\\NHB\\NHBZOQ.exe', folder: 'C:\\Games\\NHB', shortcut: null });
    await d.waitScreen('done');
    assert.equal(await d.text('.done-where'), 'C:\\Games\\NHB');
    await d.drop('/c/fourth.apk');
    await d.waitScreen('ready');
    await d.click('Port it');
    await d.waitScreen('mods');
    await d.drop('/d/fifth.apk');
    await d.waitScreen('ready');

    assert.deepEqual((await d.callsOf('inspect_apk')).map((a) => a.path),
      [APK, '/b/second.apk', '/c/fourth.apk', '/d/fifth.apk']);
    assert.deepEqual((await d.callsOf('start_port')).map((a) => a.wbyApk), [WBY, null]);
    assert.equal(await overlay.isVisible(), false);
    await d.close();
  });

  test('events outside "working": finished always shows "done", progress and failures are ignored', async () => {
    const d = await openReady();
    await d.progress('assets', 1, 2, 3, 4);
    await d.emit('dizoda://failed', 'late failure');
    await d.emit('dizoda://failed', 'Cancelled.');
    assert.equal(await d.screen(), 'ready');
    await d.emit('dizoda://finished', { exe: '/x/NHBZOQ.exe', folder: '/x', shortcut: null });
    await d.waitScreen('done');
    assert.equal(await d.text('.done-where'), '/x');
    await d.close();
  });

  test('Change appends the install folder to the pick and shows the free variant', async () => {
    const d = await openReady({ 'shell:open_dialog': { value: 'D:\\Games' }, free_folder: [{ value: FOLDER }, { value: 'D:\\Games\\NHB Lantern Quarter PC (2)' }] });
    await d.click('Change');
    await d.page.waitForFunction(() => document.querySelector('.folder-path').textContent.endsWith('(2)'));
    assert.equal(await d.page.getAttribute('.folder-path', 'title'), 'D:\\Games\\NHB Lantern Quarter PC (2)');
    // A cancelled picker changes nothing; an answer that comes after leaving "ready" is dropped.
    await d.setAnswer('shell:open_dialog', { value: null });
    await d.click('Change');
    await d.setAnswer('shell:open_dialog', { value: '/mnt/games/' });
    await d.setAnswer('free_folder', { hold: true });
    await d.click('Change');
    await d.waitCalls('free_folder', 3);
    await d.click('Other APK');
    await d.waitScreen('idle');
    await d.release('free_folder', { value: '/mnt/games/NHB Lantern Quarter PC' });
    await d.page.waitForTimeout(50);
    assert.equal(await d.screen(), 'idle');

    const calls = await d.calls();
    assert.deepEqual(calls.filter((c) => c.command === 'shell:open_dialog').map((c) => c.args), [FOLDER_PICKER, FOLDER_PICKER, FOLDER_PICKER]);
    assert.deepEqual(calls.filter((c) => c.command === 'free_folder').map((c) => c.args.folder),
      [FOLDER, 'D:\\Games\\NHB Lantern Quarter PC', '/mnt/games/NHB Lantern Quarter PC']);
    await d.close();
  });

  test('start-up without the game inside and without mods', async () => {
    const d = await openPage({ shell: { bundled_game: { value: false }, bundled_mods: { error: 'payload unreadable' } } });
    const notice = d.page.locator('.notice');
    await notice.waitFor({ state: 'visible' });
    assert.equal(await notice.textContent(),
      'This is a development build without the game inside. Get the Dizoda from the Releases page to port an APK.');
    await d.drop(APK);
    await d.waitScreen('ready');
    await d.click('Port it');
    await d.waitScreen('mods');
    assert.equal(await d.text('.empty'), 'This Dizoda carries no premade mods.');
    assert.equal(await d.text('.count'), '0 of 0 selected');
    assert.equal(await d.button('Select all').isEnabled(), false);
    assert.equal(await d.page.locator('.mod').count(), 0);
    await d.shot('mods-empty-notice');
    // The default choice is kept although no mod of that name is carried.
    await d.click('Continue');
    await d.waitScreen('wby-offer');
    await d.click('Skip 3D characters');
    await d.waitCalls('start_port');
    assert.deepEqual((await d.callsOf('start_port'))[0].mods, ['Enhancements']);
    await d.close();
  });

  test('a payload without Enhancements: the counter reads 0 and the hidden choice is still sent', async () => {
    const mods = [{ folder: 'TrainerKit', name: 'Trainer Kit', version: '', author: '', description: '', code: false, textures: 0 }];
    const d = await openReady({ bundled_mods: { value: mods } });
    await d.click('Port it');
    await d.waitScreen('mods');
    assert.equal(await d.text('.count'), '0 of 1 selected');
    assert.equal(await d.page.locator('.mod .mod-meta, .mod .mod-desc, .mod .badge').count(), 0);
    assert.equal(await d.text('.mod-name'), 'Trainer Kit');
    await d.page.click('.mod');
    assert.equal(await d.text('.count'), '1 of 1 selected');
    await d.click('Back');
    await d.waitScreen('ready');
    await d.click('Port it');
    assert.equal(await d.text('.count'), '1 of 1 selected', 'the choice survives the screens');
    await d.close();
  });

  test('outside texts are shown as text, never as markup', async () => {
    const evil = '/tmp/<img src=x onerror="window.hacked=1">.apk';
    const d = await openPage({ shell: { inspect_apk: { error: '<b>bold</b> & <script>window.hacked=2</script>' } } });
    await d.drop(evil);
    await d.waitScreen('error');
    assert.equal(await d.text('.error-message'), '<b>bold</b> & <script>window.hacked=2</script>');
    assert.equal(await d.page.locator('.card b, .card img, .card script').count(), 0);
    assert.equal(await d.page.evaluate(() => window.hacked), undefined);
    await d.close();
  });

  test('the title bar: buttons, a drag after 4 pixels, no maximize; the footer links', async () => {
    const d = await openPage();
    const { page } = d;
    await page.click('.win-minimize');
    await page.click('.win-close');
    const name = await page.locator('.titlebar-name').boundingBox();
    const x = name.x + 10;
    const y = name.y + 5;
    // Under 4 pixels: no drag; the button released: no drag.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y + 3);
    await page.mouse.up();
    await page.mouse.move(x + 20, y);
    // A press on a window button never drags.
    const close = await page.locator('.win-close').boundingBox();
    await page.mouse.move(close.x + 5, close.y + 5);
    await page.mouse.down();
    await page.mouse.move(close.x - 40, close.y + 5);
    await page.mouse.up();
    // 4 pixels along one axis: one drag.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + 4);
    await page.mouse.move(x, y + 30);
    await page.mouse.up();
    await page.dblclick('.titlebar-fill');

    for (const label of ['Source', 'Discord']) await page.click(`.footer .link:text-is("${label}")`);
    await page.click('.footer .maker');
    await d.waitCalls('shell:open_link', 3);

    const calls = (await d.calls()).slice(2);
    assert.deepEqual(calls.map((c) => c.command), [
      'shell:minimize', 'shell:close', 'shell:start_dragging', 'shell:open_link', 'shell:open_link', 'shell:open_link',
    ]);
    const links = calls.slice(3).map((c) => c.args.url);
    assert.equal(new Set(links).size, 3);
    for (const url of links) assert.match(url, /^https:\/\//);
    await d.close();
  });
});
