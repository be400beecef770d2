import assert from 'node:assert/strict';
import test from 'node:test';
import { appendInstallFolder, errorText } from '../src/flow.js';
import {
  baseName, bounceBar, createEtaTracker, formatSize, percentText, progressFraction, stageIndex, textBar,
} from '../src/progress.js';

const FULL = '\u2588';
const DOT = '\u00b7';
const p = (stage, filesDone = 0, filesTotal = 0, bytesDone = 0, bytesTotal = 0) =>
  ({ stage, filesDone, filesTotal, bytesDone, bytesTotal });

test('textBar fills whole cells, one partial cell by eighths, and dots', () => {
  const cases = [
    [0.05, 40, FULL.repeat(2) + DOT.repeat(38)],
    [0.5, 40, FULL.repeat(20) + DOT.repeat(20)],
    [0.999, 40, FULL.repeat(39) + '\u2589'],
    [0.98, 40, FULL.repeat(39) + '\u258f'],
    [1, 40, FULL.repeat(40)],
    [0, 10, DOT.repeat(10)],
    [-3, 10, DOT.repeat(10)],
    [7, 10, FULL.repeat(10)],
    [NaN, 4, DOT.repeat(4)],
    [0.625, 4, FULL.repeat(2) + '\u258c' + DOT],
  ];
  for (const [fraction, cells, expected] of cases) {
    const bar = textBar(fraction, cells);
    assert.equal(bar, expected, `fraction ${fraction}`);
    assert.equal([...bar].length, cells);
  }
  // Every eighth has its own character, from one eighth up to seven.
  const eighths = [1, 2, 3, 4, 5, 6, 7].map((e) => textBar(e / 8, 1));
  assert.deepEqual(eighths, ['\u258f', '\u258e', '\u258d', '\u258c', '\u258b', '\u258a', '\u2589']);
});

test('bounceBar sweeps a block of five cells there and back', () => {
  const start = (t, cells) => bounceBar(t, cells).indexOf(FULL);
  assert.equal(bounceBar(0, 28), FULL.repeat(5) + DOT.repeat(23));
  assert.equal(start(23, 28), 23);
  assert.equal(start(24, 28), 22);
  assert.equal(start(46, 28), 0);
  assert.equal(start(-3, 28), 3);
  for (let t = 0; t < 60; t++) {
    const bar = bounceBar(t, 28);
    assert.equal(bar.length, 28);
    assert.equal([...bar].filter((c) => c === FULL).length, 5);
  }
  // Too narrow to move: the block stays put and is cut at the end.
  assert.equal(bounceBar(9, 5), FULL.repeat(5));
  assert.equal(bounceBar(9, 3), FULL.repeat(3));
});

test('progressFraction by stage, with empty totals', () => {
  const cases = [
    [null, null],
    [p('checking'), 0.01],
    [p('tables'), 0.03],
    [p('assets', 3, 10, 500, 1000), 0.05 + 0.46],
    [p('assets', 0, 0, 0, 0), 0.05],
    [p('installing', 0, 0, 1, 1), 0.98],
    [p('mod-assets', 7, 14, 7, 14), 0.98 + 0.0095],
    [p('mod-assets', 14, 14, 14, 14), 0.999],
    [p('mod-assets', 0, 0, 0, 0), 0.98],
  ];
  for (const [payload, expected] of cases) {
    const got = progressFraction(payload);
    if (expected === null) assert.equal(got, null);
    else assert.ok(Math.abs(got - expected) < 1e-12, `${payload.stage}: ${got}`);
  }
  assert.equal(stageIndex(null), 0);
  assert.equal(stageIndex(p('mod-assets')), 4);
});

test('percentText keeps one decimal until the bar is all but full', () => {
  const cases = [[null, '\u00b7\u00b7\u00b7'], [0.01, '1.0%'], [0.05, '5.0%'], [0.98, '98.0%'],
    [0.994, '99.4%'], [0.995, '100%'], [0.999, '100%'], [1, '100%']];
  for (const [fraction, expected] of cases) assert.equal(percentText(fraction), expected);
});

test('formatSize rounds like the native size texts: exactly from the double, halves to even', () => {
  const cases = [
    [0, '0 KB'], [499, '0 KB'], [500, '0 KB'], [1_500, '2 KB'], [2_500, '2 KB'], [999_499, '999 KB'],
    [999_999, '1000 KB'], [1_000_000, '1 MB'], [67_108_864, '67 MB'], [2_500_000, '2 MB'], [3_500_000, '4 MB'],
    [999_999_999, '1000 MB'], [1_000_000_000, '1.0 GB'], [1_050_000_000, '1.1 GB'], [1_250_000_000, '1.2 GB'],
    [1_750_000_000, '1.8 GB'], [1_392_000_000, '1.4 GB'], [1_328_000_000, '1.3 GB'], [12_345_678_901, '12.3 GB'],
    [2 ** 64, '18446744073.7 GB'], [-1, '0 KB'], [NaN, '0 KB'],
  ];
  for (const [bytes, expected] of cases) assert.equal(formatSize(bytes), expected, String(bytes));
});

test('the time left needs 1.5 s of copying, then rounds to seconds or minutes', () => {
  const total = 1_000_000;
  const assets = (done) => p('assets', 1, 10, done, total);
  const run = (samples) => {
    const eta = createEtaTracker();
    return samples.map(([now, payload]) => eta(payload, now));
  };
  // 1000 bytes a second; at 1.5 s too early, at 2 s the remaining 998,000 bytes
  // take 998 s.
  assert.deepEqual(run([[0, assets(0)], [1000, assets(1000)], [1499, assets(1499)], [2000, assets(2000)]]),
    [null, null, null, '17 min']);
  // Seconds and minutes as the text shows them.
  const left = (seconds) => run([[0, assets(0)], [2000, { ...assets(2000), bytesTotal: 2000 + seconds * 1000 }]])[1];
  assert.equal(left(25), '25s');
  assert.equal(left(0.4), '1s');
  assert.equal(left(59.4), '59s');
  assert.equal(left(89), '1 min');
  assert.equal(left(90), '2 min');
  // A payload of another stage forgets the samples.
  assert.deepEqual(run([[0, assets(0)], [2000, assets(2000)], [2100, p('installing', 0, 0, 1, 1)], [2200, assets(2100)]]),
    [null, '17 min', null, null]);
  // A stalled copy: samples older than 5 s are dropped, the rate becomes 0.
  assert.deepEqual(run([[0, assets(0)], [2000, assets(5000)], [8000, assets(5000)], [9000, assets(5000)]]),
    [null, '7 min', null, null]);
  // A clock that has not moved gives no estimate.
  assert.deepEqual(run([[0, assets(0)], [0, assets(10)]]), [null, null]);
});

test('file names, picked folders and error values', () => {
  assert.equal(baseName('C:\\Downloads\\game.apk'), 'game.apk');
  assert.equal(baseName('/home/a/b.apk'), 'b.apk');
  assert.equal(baseName('mixed/dir\\x.apk'), 'x.apk');
  assert.equal(baseName('plain.apk'), 'plain.apk');
  assert.equal(baseName('/home/a/'), '');

  assert.equal(appendInstallFolder('/home/me/Games'), '/home/me/Games/NHB Lantern Quarter PC');
  assert.equal(appendInstallFolder('/'), '/NHB Lantern Quarter PC');
  assert.equal(appendInstallFolder('D:\\Games'), 'D:\\Games\\NHB Lantern Quarter PC');
  assert.equal(appendInstallFolder('D:\\'), 'D:\\NHB Lantern Quarter PC');

  assert.equal(errorText('Cancelled.'), 'Cancelled.');
  assert.equal(errorText(new Error('boom')), 'boom');
  assert.equal(errorText({ code: 3 }), '[object Object]');
  assert.equal(errorText(42), '42');
});
