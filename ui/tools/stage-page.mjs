#!/usr/bin/env node
// Assembles the page as the Dizoda carries it: the files of ui/ that the page
// loads, plus the fonts, which are never checked in: the blocky text face
// (Pixelify Sans, SIL OFL) from its npm package in ui/node_modules, the
// monospace face of the text-art bars from Debian's fonts-jetbrains-mono.
//
//   node tools/stage-page.mjs <out-dir>

import { copyFileSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const UI_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');

// Page path -> system file. The style sheet refers to these paths.
const PIXELIFY = join(UI_DIR, 'node_modules/@fontsource/pixelify-sans/files');
export const FONTS = {
  'fonts/PixelifySans-Latin-400.woff2': join(PIXELIFY, 'pixelify-sans-latin-400-normal.woff2'),
  'fonts/PixelifySans-Latin-700.woff2': join(PIXELIFY, 'pixelify-sans-latin-700-normal.woff2'),
  'fonts/PixelifySans-LatinExt-400.woff2': join(PIXELIFY, 'pixelify-sans-latin-ext-400-normal.woff2'),
  'fonts/PixelifySans-LatinExt-700.woff2': join(PIXELIFY, 'pixelify-sans-latin-ext-700-normal.woff2'),
  'fonts/JetBrainsMono-Regular.ttf': '/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf',
};

const PAGE_ENTRIES = ['index.html', 'style.css', 'src', 'img'];

function listFiles(rel) {
  const abs = join(UI_DIR, rel);
  if (!statSync(abs).isDirectory()) return [rel];
  return readdirSync(abs).sort().flatMap((name) => listFiles(join(rel, name)));
}

// Every file of the page as {path, source}, path relative to the page root.
export function pageFiles() {
  const own = PAGE_ENTRIES.flatMap(listFiles).map((path) => ({ path, source: join(UI_DIR, path) }));
  const fonts = Object.entries(FONTS).map(([path, source]) => ({ path, source }));
  return [...own, ...fonts];
}

export function stagePage(outDir) {
  rmSync(outDir, { recursive: true, force: true });
  for (const { path, source } of pageFiles()) {
    const target = join(outDir, path);
    mkdirSync(dirname(target), { recursive: true });
    try {
      copyFileSync(source, target);
    } catch (err) {
      throw new Error(`cannot copy ${source} into the page (${err.code ?? err.message}); run scripts/install-deps.sh`);
    }
  }
  return outDir;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: stage-page.mjs <out-dir>');
    process.exit(2);
  }
  try {
    stagePage(resolve(out));
  } catch (err) {
    console.error(err.message);
    process.exit(1);
  }
}
