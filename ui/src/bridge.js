// The page's only way to the native side. Everything else in the page talks
// to this module, so that a test or the development simulation can stand in
// for the desktop shell.
//
// Page-side interface
//   invoke(command, args)  -> Promise: resolves with the command's JSON result,
//                             rejects with its error (a string for every
//                             Dizoda command)
//   listen(event, handler) -> function that removes the handler
//   openDialog({title, directory, filters: [{name, extensions}]})
//                          -> Promise<string | null>  (null: cancelled)
//   reveal(path), openLink(url), minimize(), close(), startDragging(),
//   toggleMaximize()       -> Promise (failures are the caller's to ignore)
//   onFileDrop(handler)    -> handler({type: 'enter'|'over'|'leave'|'drop',
//                             paths: [text]}) for the window's file drags;
//                             returns a function that removes it
//   hasShell               -> true inside the desktop shell
//
// Wire contract with the desktop shell
//   The shell is present when window.webkit.messageHandlers.dizoda exists when
//   this module loads. Without it every call goes to the local simulation
//   (sim.js), for working on the page in a plain browser.
//
//   Page -> native: window.webkit.messageHandlers.dizoda.postMessage(
//       {id, command, args})
//     id       a whole number, unique per call of this page
//     command  one of the eight Dizoda commands (play, start_port, free_folder,
//              cancel_port, bundled_game, bundled_mods, inspect_apk,
//              inspect_wby_apk), or one of the shell's facilities:
//                "shell:open_dialog"    {title, directory, filters} -> text|null
//                "shell:reveal"         {path}  -> null (shows it in its folder)
//                "shell:open_link"      {url}   -> null (only the page's three
//                                          fixed addresses; others refused)
//                "shell:minimize", "shell:close", "shell:start_dragging",
//                "shell:toggle_maximize"  {} -> null
//     args     a JSON object with camelCase keys ({} when there are none)
//
//   Native -> page: the shell evaluates window.__dizodaReceive(message) on the
//   page's main thread, with message one of
//     {id, ok: true, value}   the answer of call id
//     {id, ok: false, error}  the failure of call id (a JSON string for the
//                             Dizoda's own failures)
//     {event, payload}        an event: "dizoda://progress",
//                             "dizoda://finished", "dizoda://failed", and the
//                             shell's "shell://file-drop" with the payload
//                             {type, paths} described for onFileDrop
//   Every call is answered exactly once. Messages with an unknown id or event
//   are ignored.

export const FILE_DROP_EVENT = 'shell://file-drop';

const listeners = new Map();
const pending = new Map();
let nextId = 1;

function dispatch(event, payload) {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`handler of ${event} failed`, err);
    }
  }
}

function receive(message) {
  if (!message || typeof message !== 'object') return;
  if (typeof message.event === 'string') {
    dispatch(message.event, message.payload);
    return;
  }
  const call = pending.get(message.id);
  if (!call) return;
  pending.delete(message.id);
  if (message.ok) call.resolve(message.value ?? null);
  else call.reject(message.error);
}

const nativeHandler = globalThis.window?.webkit?.messageHandlers?.dizoda;
export const hasShell = Boolean(nativeHandler);

function nativeSend(command, args) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      nativeHandler.postMessage({ id, command, args });
    } catch (err) {
      pending.delete(id);
      reject(err);
    }
  });
}

// The simulation is only loaded when there is no shell.
let simulation = null;
function simSend(command, args) {
  simulation ??= import('./sim.js').then((m) => m.createSimulation(dispatch));
  return simulation.then((sim) => sim.call(command, args));
}

if (hasShell) globalThis.window.__dizodaReceive = receive;

const send = hasShell ? nativeSend : simSend;

export function invoke(command, args = {}) {
  return send(command, args);
}

export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(handler);
  return () => listeners.get(event)?.delete(handler);
}

export const openDialog = (options) => send('shell:open_dialog', options);
export const reveal = (path) => send('shell:reveal', { path });
export const openLink = (url) => send('shell:open_link', { url });
export const minimize = () => send('shell:minimize', {});
export const close = () => send('shell:close', {});
export const startDragging = () => send('shell:start_dragging', {});
export const toggleMaximize = () => send('shell:toggle_maximize', {});
export const onFileDrop = (handler) => listen(FILE_DROP_EVENT, handler);
