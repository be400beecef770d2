// A local stand-in for the desktop shell, used when the page runs in a plain
// browser: every command answers like the Dizoda would, with sample data, and
// a port plays out over about ten seconds.

import { FILE_DROP_EVENT } from './bridge.js';
import { baseName } from './progress.js';
import { CANCELLED, GAME_VERSION, INSTALL_FOLDER_NAME, WBY_VERSION } from './texts.js';

const AUTHOR = 'ZOQ-Native team';

const SAMPLE_MODS = [
  { folder: 'Adswap', name: 'Adswap', version: '1.1', author: AUTHOR, description: 'One picture on every advert in the city.', code: false, textures: 61 },
  { folder: 'Enhancements', name: 'Enhancements', version: '1.0', author: AUTHOR, description: 'PC extras: a third-person camera (V), handheld-style lighting, mouse aiming with a crosshair and props that come loose when hit.', code: true, textures: 0 },
  { folder: 'Multiplayer', name: 'Multiplayer', version: '2.0', author: AUTHOR, description: 'Share one city with 2-32 players, shared vehicles and lettered radar markers (F9 to host or join, T to chat).', code: true, textures: 0 },
  { folder: 'TrainerKit', name: 'Trainer Kit', version: '2.0', author: AUTHOR, description: 'Vehicle and world cheats, a spawn menu for vehicles and weapons (F7) and a free camera (F8).', code: true, textures: 0 },
];

const SAMPLE_FOLDER = '/home/player/Downloads';
const SAMPLE_APK = `${SAMPLE_FOLDER}/nhb-lantern-quarter-${GAME_VERSION}.apk`;
const SAMPLE_WBY_APK = `${SAMPLE_FOLDER}/westbay-yarns-${WBY_VERSION}.apk`;
const SAMPLE_SHORTCUT = '/home/player/Desktop/NHB Lantern Quarter.desktop';

const ASSET_FILES = 1534;
const ASSET_BYTES = 1328000000;
const ASSET_STEPS = 100;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const isApk = (path) => /\.apk$/i.test(path);

// Joins like the native side: the separator the path already uses.
function joinPath(folder, name) {
  if (!folder) return name;
  if (/[\\/]$/.test(folder)) return folder + name;
  return folder + (folder.includes('\\') ? '\\' : '/') + name;
}

function parentOf(path) {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}

export function createSimulation(emit) {
  let cancelled = false;
  let running = false;

  async function runPort({ folder, shortcut }) {
    const progress = (stage, filesDone = 0, filesTotal = 0, bytesDone = 0, bytesTotal = 0) =>
      emit('dizoda://progress', { stage, filesDone, filesTotal, bytesDone, bytesTotal });
    try {
      progress('checking');
      await sleep(500);
      progress('tables');
      await sleep(900);
      for (let i = 0; i <= ASSET_STEPS; i++) {
        if (cancelled) {
          emit('dizoda://failed', CANCELLED);
          return;
        }
        progress('assets', Math.round((ASSET_FILES * i) / ASSET_STEPS), ASSET_FILES,
          Math.round((ASSET_BYTES * i) / ASSET_STEPS), ASSET_BYTES);
        await sleep(80);
      }
      progress('installing', 0, 0, 1, 1);
      await sleep(600);
      emit('dizoda://finished', {
        exe: joinPath(folder, 'NHBZOQ.exe'),
        folder,
        shortcut: shortcut ? SAMPLE_SHORTCUT : null,
      });
    } finally {
      running = false;
    }
  }

  const commands = {
    bundled_mods: async () => SAMPLE_MODS.map((m) => ({ ...m })),
    bundled_game: async () => true,
    free_folder: async ({ folder }) => folder,
    async inspect_apk({ path }) {
      await sleep(900);
      if (!isApk(path)) throw 'This file could not be opened as an APK (invalid Zip archive).';
      return {
        path,
        fileName: baseName(path),
        version: GAME_VERSION,
        files: 1534,
        bytes: 1392000000,
        suggestedFolder: joinPath(parentOf(path), INSTALL_FOLDER_NAME),
      };
    },
    async inspect_wby_apk({ path }) {
      await sleep(700);
      if (!isApk(path)) throw `Choose Westbay Yarns for Android ${WBY_VERSION}.`;
      return 14;
    },
    async start_port(args) {
      if (running) throw 'A port is already running.';
      running = true;
      cancelled = false;
      runPort(args);
      return null;
    },
    async cancel_port() {
      cancelled = true;
      return null;
    },
    play: async () => null,
    'shell:open_dialog': async ({ directory, title }) => {
      if (directory) return '.';
      return /Westbay/.test(title) ? SAMPLE_WBY_APK : SAMPLE_APK;
    },
    'shell:reveal': async () => null,
    'shell:open_link': async () => null,
    'shell:minimize': async () => null,
    'shell:close': async () => null,
    'shell:start_dragging': async () => null,
    'shell:toggle_maximize': async () => null,
  };

  // A plain browser gives no paths for dropped files: their names stand in.
  const names = (event) => [...(event.dataTransfer?.files ?? [])].map((f) => f.name);
  const dropNotice = (type) => (event) =>
    emit(FILE_DROP_EVENT, { type, paths: type === 'drop' ? names(event) : [] });
  window.addEventListener('dragenter', dropNotice('enter'));
  window.addEventListener('dragover', dropNotice('over'));
  window.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) dropNotice('leave')(event);
  });
  window.addEventListener('drop', dropNotice('drop'));

  return {
    call(command, args) {
      const fn = commands[command];
      if (!fn) return Promise.reject(`unknown command ${command}`);
      return fn(args ?? {});
    },
  };
}
