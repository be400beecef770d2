// The parts around the card: the custom title bar with its drag area, the
// banner, the development notice, the footer and the drop overlay.

import { h } from './dom.js';
import { LINKS, PRODUCT, SEP, T, VERSION } from './texts.js';

const DRAG_THRESHOLD_PX = 4;
const NO_DRAG = 'button, a, input, textarea, select, [role="button"], [contenteditable]:not([contenteditable="false"]), .no-drag';
const ignore = () => {};

// The nearest ancestor that is either a drag area or something that must
// keep its clicks decides whether a press may move the window.
export function startsDrag(target) {
  const el = target?.closest?.(`.drag, ${NO_DRAG}`);
  return Boolean(el) && !el.matches(NO_DRAG);
}

export function installWindowDrag(bridge) {
  let pressedAt = null;
  const release = () => {
    pressedAt = null;
  };
  document.addEventListener('mousedown', (e) => {
    if (e.button === 0 && startsDrag(e.target)) pressedAt = { x: e.screenX, y: e.screenY };
  });
  window.addEventListener('mousemove', (e) => {
    if (!pressedAt) return;
    if ((e.buttons & 1) === 0) {
      release();
      return;
    }
    if (Math.abs(e.screenX - pressedAt.x) >= DRAG_THRESHOLD_PX || Math.abs(e.screenY - pressedAt.y) >= DRAG_THRESHOLD_PX) {
      release();
      bridge.startDragging().catch(ignore);
    }
  });
  window.addEventListener('mouseup', release);
  window.addEventListener('blur', release);
  document.addEventListener('dblclick', (e) => {
    if (startsDrag(e.target) && e.target.closest('[data-maximize]')) bridge.toggleMaximize().catch(ignore);
  });
}

// A file dropped outside the shell's own handling must never navigate away.
export function blockDropNavigation() {
  for (const type of ['dragover', 'drop']) window.addEventListener(type, (e) => e.preventDefault());
}

function titleBar(bridge) {
  const winButton = (label, glyph, onclick) =>
    h('button', { type: 'button', class: `win-btn win-${label.toLowerCase()}`, title: label, 'aria-label': label, onclick }, glyph);
  return h('header', { class: 'titlebar drag' },
    h('img', { class: 'titlebar-mark', src: 'img/mark.svg', alt: '', draggable: 'false' }),
    h('span', { class: 'caps titlebar-name' }, PRODUCT),
    h('span', { class: 'pill version' }, `v${VERSION}`),
    h('span', { class: 'titlebar-fill' }),
    winButton(T.minimize, '\u2013', () => bridge.minimize().catch(ignore)),
    winButton(T.close, '\u00d7', () => bridge.close().catch(ignore)));
}

function footer(bridge) {
  const open = (url) => () => bridge.openLink(url).catch(ignore);
  return h('footer', { class: 'footer' },
    h('p', { class: 'footer-text' },
      T.footer, ' ',
      h('button', { type: 'button', class: 'link', onclick: open(LINKS.source) }, T.source),
      SEP,
      h('button', { type: 'button', class: 'link', onclick: open(LINKS.chat) }, T.chat)),
    h('button', { type: 'button', class: 'maker', 'aria-label': T.maker, onclick: open(LINKS.maker) },
      h('img', { src: 'img/maker.svg', alt: '', draggable: 'false' })));
}

// Builds the page's frame into root and answers the places that change.
export function buildChrome(root, bridge) {
  const notice = h('p', { class: 'notice', role: 'status', hidden: true }, T.notice);
  const card = h('section', { class: 'card', 'aria-live': 'polite' });
  const overlay = h('div', { class: 'drop-overlay', hidden: true },
    h('div', { class: 'drop-frame' }, h('span', { class: 'caps' }, T.dropOverlay)));
  root.replaceChildren(
    titleBar(bridge),
    h('main', { class: 'page' },
      h('div', { class: 'banner' },
        h('img', { class: 'logo', src: 'img/logo.svg', alt: T.logoAlt, draggable: 'false' })),
      h('div', { class: 'column' }, notice, card, footer(bridge))),
    overlay);
  return { notice, card, overlay };
}
