// The page's screens as states, and every call it makes. No DOM here: the
// view renders whatever state this module holds.

import { FILE_DROP_EVENT } from './bridge.js';
import { CANCELLED, ENHANCEMENTS, INSTALL_FOLDER_NAME, PICKERS, WBY_VERSION } from './texts.js';

// Error values are texts; anything else is shown by its message or its text form.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// The folder picked in "Change" gets the install folder's name appended, with
// the separator that the picked path already uses.
export function appendInstallFolder(picked) {
  if (/[\\/]$/.test(picked)) return picked + INSTALL_FOLDER_NAME;
  return picked + (picked.includes('\\') ? '\\' : '/') + INSTALL_FOLDER_NAME;
}

const ignore = () => {};

export function createFlow(bridge) {
  const values = {
    withModkit: true,
    shortcut: true,
    selected: [ENHANCEMENTS],
    available: [],
    wbyChosen: null,
    gameInside: true,
    draggingOver: false,
  };
  let state = { kind: 'idle' };
  const subscribers = new Set();

  function notify() {
    for (const fn of subscribers) fn(state, values);
  }
  function set(next) {
    state = next;
    notify();
  }
  const is = (...kinds) => kinds.includes(state.kind);

  // --- taking files -----------------------------------------------------

  function takeWby(path) {
    if (state.checking) return;
    const checking = { kind: 'wby', apk: state.apk, folder: state.folder, path, checking: true, valid: false, error: '' };
    set(checking);
    const settle = (valid, error) => {
      // A port that finished meanwhile has moved the page on.
      if (state === checking) set({ ...checking, checking: false, valid, error });
    };
    bridge.invoke('inspect_wby_apk', { path, version: WBY_VERSION }).then(
      () => settle(true, ''),
      (err) => settle(false, errorText(err)),
    );
  }

  async function takeGameApk(path) {
    values.wbyChosen = null;
    set({ kind: 'checking', path });
    try {
      const apk = await bridge.invoke('inspect_apk', { path });
      const folder = await bridge.invoke('free_folder', { folder: apk.suggestedFolder });
      set({ kind: 'ready', apk, folder });
    } catch (err) {
      set({ kind: 'error', message: errorText(err), apk: null, folder: null });
    }
  }

  function takeFile(path) {
    if (typeof path !== 'string' || path === '') return;
    if (is('working', 'checking')) return;
    if (is('wby')) takeWby(path);
    else takeGameApk(path);
  }

  function pick(picker) {
    bridge.openDialog(picker).then((path) => {
      if (path) takeFile(path);
    }, ignore);
  }

  // --- starting a port --------------------------------------------------

  function startPort(apk, folder) {
    set({ kind: 'working', apk, folder, progress: null });
    const withWby = values.withModkit && values.selected.includes(ENHANCEMENTS);
    const args = {
      apk: apk.path,
      folder,
      withModkit: values.withModkit,
      shortcut: values.shortcut,
      mods: [...values.selected],
      wbyApk: withWby ? values.wbyChosen : null,
    };
    bridge.invoke('start_port', args).catch((err) => {
      set({ kind: 'error', message: errorText(err), apk, folder });
    });
  }

  function portIt() {
    if (!is('ready', 'error') || !state.apk || !state.folder) return;
    if (values.withModkit) set({ kind: 'mods', apk: state.apk, folder: state.folder });
    else startPort(state.apk, state.folder);
  }

  // --- events -----------------------------------------------------------

  function onProgress(payload) {
    if (is('working')) set({ ...state, progress: payload });
  }

  function onFailed(payload) {
    if (!is('working')) return;
    const message = errorText(payload);
    if (message === CANCELLED) set({ kind: 'ready', apk: state.apk, folder: state.folder });
    else set({ kind: 'error', message, apk: state.apk, folder: state.folder });
  }

  function onFinished(payload) {
    set({ kind: 'done', result: payload });
  }

  function onDrop({ type, paths } = {}) {
    if (type === 'enter' || type === 'over') {
      if (!values.draggingOver) {
        values.draggingOver = true;
        notify();
      }
    } else if (type === 'leave' || type === 'drop') {
      values.draggingOver = false;
      notify();
      if (type === 'drop' && Array.isArray(paths)) takeFile(paths[0]);
    }
  }

  function start() {
    bridge.invoke('bundled_mods').then((mods) => {
      values.available = Array.isArray(mods) ? mods : [];
      notify();
    }, ignore);
    bridge.invoke('bundled_game').then((inside) => {
      values.gameInside = inside !== false;
      notify();
    }, ignore);
    bridge.listen('dizoda://progress', onProgress);
    bridge.listen('dizoda://finished', onFinished);
    bridge.listen('dizoda://failed', onFailed);
    bridge.listen(FILE_DROP_EVENT, onDrop);
    notify();
  }

  // --- the screens' actions ---------------------------------------------

  const actions = {
    pickGame: () => pick(PICKERS.game),
    pickWby: () => {
      if (is('wby') && !state.checking) pick(PICKERS.wby);
    },

    otherApk: () => {
      if (is('ready')) set({ kind: 'idle' });
    },
    changeFolder: () => {
      if (!is('ready')) return;
      const apk = state.apk;
      const stillReady = () => is('ready') && state.apk === apk;
      bridge.openDialog(PICKERS.folder).then((picked) => {
        if (!picked || !stillReady()) return;
        bridge.invoke('free_folder', { folder: appendInstallFolder(picked) }).then(
          (folder) => {
            if (stillReady()) set({ ...state, folder });
          },
          (err) => {
            if (stillReady()) set({ kind: 'error', message: errorText(err), apk: null, folder: null });
          },
        );
      }, ignore);
    },
    setWithModkit: (on) => {
      values.withModkit = Boolean(on);
      notify();
    },
    setShortcut: (on) => {
      values.shortcut = Boolean(on);
      notify();
    },
    portIt,

    toggleMod: (folder) => {
      if (!is('mods')) return;
      const i = values.selected.indexOf(folder);
      if (i >= 0) values.selected.splice(i, 1);
      else values.selected.push(folder);
      notify();
    },
    selectAll: () => {
      if (!is('mods')) return;
      values.selected = values.available.map((m) => m.folder);
      notify();
    },
    selectNone: () => {
      if (!is('mods')) return;
      values.selected = [];
      notify();
    },
    modsBack: () => {
      if (is('mods')) set({ kind: 'ready', apk: state.apk, folder: state.folder });
    },
    modsContinue: () => {
      if (!is('mods')) return;
      if (values.selected.includes(ENHANCEMENTS) && !values.wbyChosen) {
        set({ kind: 'wby-offer', apk: state.apk, folder: state.folder });
      } else {
        startPort(state.apk, state.folder);
      }
    },

    skip3d: () => {
      if (!is('wby-offer')) return;
      values.wbyChosen = null;
      startPort(state.apk, state.folder);
    },
    okayChoose: () => {
      if (is('wby-offer')) {
        set({ kind: 'wby', apk: state.apk, folder: state.folder, path: '', checking: false, valid: false, error: '' });
      }
    },
    wbySkip: () => {
      if (!is('wby') || state.checking) return;
      values.wbyChosen = null;
      startPort(state.apk, state.folder);
    },
    wbyImport: () => {
      if (!is('wby') || state.checking || !state.valid) return;
      values.wbyChosen = state.path;
      startPort(state.apk, state.folder);
    },

    cancelPort: () => {
      if (is('working')) bridge.invoke('cancel_port').catch(ignore);
    },

    play: () => {
      if (is('done')) bridge.invoke('play', { exe: state.result.exe }).catch(ignore);
    },
    showFolder: () => {
      if (is('done')) bridge.reveal(state.result.exe).catch(ignore);
    },
    portAnother: () => {
      if (is('done')) set({ kind: 'idle' });
    },

    tryAgain: portIt,
    startOver: () => {
      if (is('error')) set({ kind: 'idle' });
    },
  };

  return {
    get state() {
      return state;
    },
    values,
    actions,
    takeFile,
    start,
    subscribe(fn) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
  };
}
