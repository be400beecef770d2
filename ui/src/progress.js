// The progress display's computations: kept free of the DOM so that they can
// be checked on their own.

export const STAGES = [
  { stage: 'checking', label: 'Checking the APK' },
  { stage: 'tables', label: "Reading the game's tables" },
  { stage: 'assets', label: 'Copying the game files' },
  { stage: 'installing', label: 'Installing the game' },
  { stage: 'mod-assets', label: 'Importing WBY characters' },
];

const FULL = '\u2588';
const EMPTY = '\u00b7';
// Partial cells by eighths 1..7.
const EIGHTHS = ['', '\u258f', '\u258e', '\u258d', '\u258c', '\u258b', '\u258a', '\u2589'];

// Position of a payload's stage in the list; before the first payload the port
// counts as checking.
export function stageIndex(progress) {
  if (!progress) return 0;
  const i = STAGES.findIndex((s) => s.stage === progress.stage);
  return i < 0 ? 0 : i;
}

function ratio(done, total) {
  return total > 0 ? done / total : 0;
}

// Fraction of the bar for a progress payload; null while nothing is known.
export function progressFraction(progress) {
  if (!progress) return null;
  switch (progress.stage) {
    case 'checking': return 0.01;
    case 'tables': return 0.03;
    case 'assets': return 0.05 + 0.92 * ratio(progress.bytesDone, progress.bytesTotal);
    case 'installing': return 0.98;
    case 'mod-assets': return 0.98 + 0.019 * ratio(progress.filesDone, progress.filesTotal);
    default: return null;
  }
}

export function textBar(fraction, cells) {
  const f = Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0));
  const s = f * cells;
  const full = Math.floor(s);
  const partial = full >= cells ? '' : EIGHTHS[Math.floor((s - full) * 8)];
  const dots = Math.max(0, cells - full - (partial ? 1 : 0));
  return FULL.repeat(Math.min(full, cells)) + partial + EMPTY.repeat(dots);
}

// A block of five cells sweeping to and fro: the bar while nothing is known.
export function bounceBar(tick, cells) {
  const span = Math.max(0, cells - 5);
  const p = span > 0 ? Math.abs(tick) % (2 * span) : 0;
  const start = p <= span ? p : 2 * span - p;
  let text = '';
  for (let k = 0; k < cells; k++) text += k >= start && k < start + 5 ? FULL : EMPTY;
  return text;
}

export function percentText(fraction) {
  if (fraction === null || fraction === undefined) return '\u00b7\u00b7\u00b7';
  const pct = fraction * 100;
  return (fraction >= 0.995 ? Math.round(pct).toString() : pct.toFixed(1)) + '%';
}

// Text of x with the given number of decimals, rounded from the double's
// exact value with an exact half going to the even digit: printf's rounding,
// which the native side's size texts use too. toFixed rounds exact values as
// well, but sends halves up.
function toFixedEven(x, decimals) {
  // An exact half at this precision is an odd multiple of 2^-(decimals+1).
  const halves = x * 2 ** (decimals + 1);
  if (!Number.isInteger(halves) || halves % 2 !== 1) return x.toFixed(decimals);
  const scale = 10 ** decimals;
  let k = Math.floor(x * scale);
  if (k % 2 === 1) k += 1;
  return decimals === 0 ? String(k) : `${Math.floor(k / scale)}.${String(k % scale).padStart(decimals, '0')}`;
}

// Decimal units: one decimal for GB, whole MB and KB below; the unit is
// chosen before rounding (999,999 bytes are 1000 KB). The same rule as the
// native side's size texts, so that both always agree.
export function formatSize(bytes) {
  let n = Number(bytes);
  if (!Number.isFinite(n) || n < 0) n = 0;
  if (n >= 1e9) return `${toFixedEven(n / 1e9, 1)} GB`;
  if (n < 1e6) return `${toFixedEven(n / 1e3, 0)} KB`;
  return `${toFixedEven(n / 1e6, 0)} MB`;
}

// Numbers with the user's locale grouping (1,534).
export function groupDigits(n) {
  return Number(n).toLocaleString();
}

const ETA_WINDOW_MS = 5000;
const ETA_MIN_ELAPSED_MS = 1500;

// The estimate of the time left, from the byte counts of the last few
// seconds. One tracker per port; feed it every payload with the page's
// steady clock.
export function createEtaTracker() {
  let samples = [];
  return function etaText(progress, now) {
    if (!progress || progress.stage !== 'assets') {
      samples = [];
      return null;
    }
    samples.push({ time: now, bytes: progress.bytesDone });
    while (samples.length > 2 && now - samples[0].time > ETA_WINDOW_MS) samples.shift();
    const oldest = samples[0];
    const elapsed = now - oldest.time;
    const rate = (progress.bytesDone - oldest.bytes) / Math.max(1, elapsed);
    if (elapsed < ETA_MIN_ELAPSED_MS || rate <= 0) return null;
    const seconds = (progress.bytesTotal - progress.bytesDone) / rate / 1000;
    if (seconds < 60) return `${Math.max(1, Math.round(seconds))}s`;
    return `${Math.round(seconds / 60)} min`;
  };
}

// The text after the last "/" or "\" of a path.
export function baseName(path) {
  const s = String(path ?? '');
  return s.slice(Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1);
}
