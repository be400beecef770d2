// The card's content for each screen. A view is mounted when its screen is
// entered; views whose screen changes while shown (a new progress payload, a
// checkbox, a picked folder) update in place so that focus and animations
// are kept.

import { h, setText } from './dom.js';
import {
  STAGES, baseName, bounceBar, createEtaTracker, formatSize, groupDigits,
  percentText, progressFraction, stageIndex, textBar,
} from './progress.js';
import { ENHANCEMENTS, SEP, T, WBY_VERSION } from './texts.js';

const BOUNCE_TICK_MS = 110;

const caps = (extra = '') => `caps ${extra}`.trim();

function button(label, onclick, { kind = 'ghost', key = label, disabled = false } = {}) {
  return h('button', { type: 'button', class: `btn btn-${kind}`, 'data-key': key, onclick, disabled },
    h('span', { class: 'caps' }, label));
}

// The text-art bar with its optional percentage. While the fraction is
// unknown a block sweeps to and fro on a 110 ms tick.
export function progressBar({ cells = 28, showPercent = true } = {}) {
  const bar = h('span', { class: 'bar-cells', 'aria-hidden': 'true' });
  const pct = showPercent ? h('span', { class: 'bar-pct' }) : null;
  const el = h('div', { class: 'bar', role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100' }, bar, pct);
  let tick = 0;
  let timer = null;

  function stopTimer() {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function set(fraction) {
    if (fraction === null || fraction === undefined) {
      el.removeAttribute('aria-valuenow');
      el.classList.add('indeterminate');
      setText(bar, bounceBar(tick, cells));
      if (pct) setText(pct, percentText(null));
      timer ??= setInterval(() => {
        tick += 1;
        setText(bar, bounceBar(tick, cells));
      }, BOUNCE_TICK_MS);
      return;
    }
    stopTimer();
    tick = 0;
    el.classList.remove('indeterminate');
    el.setAttribute('aria-valuenow', String(Math.round(fraction * 100)));
    setText(bar, textBar(fraction, cells));
    if (pct) setText(pct, percentText(fraction));
  }

  return { el, set, dispose: stopTimer };
}

// --- idle -----------------------------------------------------------------

function idleView(_state, _values, actions) {
  const zone = h('button', { type: 'button', class: 'dropzone', 'data-key': 'dropzone', onclick: actions.pickGame },
    h('span', { class: 'dropzone-icon', 'aria-hidden': 'true' }, apkGlyph()),
    h('span', { class: caps('dropzone-title') }, T.dropHere),
    h('span', { class: 'dropzone-sub' }, T.orClick));
  const steps = h('ol', { class: 'steps' }, T.steps.map((s) =>
    h('li', { class: 'step' },
      h('span', { class: 'step-n', 'aria-hidden': 'true' }, s.n),
      h('div', {},
        h('div', { class: caps('step-title') }, s.title),
        h('div', { class: 'step-text' }, s.text)))));
  return { el: h('div', { class: 'screen screen-idle' }, zone, steps) };
}

function apkGlyph() {
  // A package with a down arrow, drawn with the page's own shapes.
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 48 48');
  svg.setAttribute('width', '56');
  svg.setAttribute('height', '56');
  for (const [tag, attrs] of [
    ['rect', { x: 8, y: 14, width: 32, height: 28, rx: 4, fill: 'none', stroke: 'currentColor', 'stroke-width': 3 }],
    ['path', { d: 'M24 4v20m-8-8l8 8 8-8', fill: 'none', stroke: 'currentColor', 'stroke-width': 3, 'stroke-linecap': 'square' }],
    ['rect', { x: 14, y: 32, width: 20, height: 4, fill: 'currentColor' }],
  ]) {
    const el = document.createElementNS(ns, tag);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
    svg.appendChild(el);
  }
  return svg;
}

// --- checking ---------------------------------------------------------------

function checkingView(state) {
  const bar = progressBar({ cells: 28, showPercent: false });
  bar.set(null);
  const el = h('div', { class: 'screen screen-checking' },
    bar.el,
    h('p', { class: caps('checking-line') }, T.checking + baseName(state.path)));
  return { el, dispose: bar.dispose };
}

// --- ready ------------------------------------------------------------------

function readyView(state, values, actions) {
  const { apk } = state;
  const folder = h('span', { class: 'folder-path', 'data-role': 'folder' });
  const modkit = checkbox('withModkit', T.withModkit, (on) => actions.setWithModkit(on));
  const shortcut = checkbox('shortcut', T.shortcut, (on) => actions.setShortcut(on));
  const el = h('div', { class: 'screen screen-ready' },
    h('div', { class: 'apk-row' },
      h('div', { class: 'apk-id' },
        h('div', { class: 'apk-name', title: apk.path }, apk.fileName),
        h('div', { class: caps('apk-summary') },
          T.summary(apk.version, groupDigits(apk.files), formatSize(apk.bytes)))),
      button(T.otherApk, actions.otherApk)),
    h('div', { class: 'field' },
      h('div', { class: caps('label') }, T.installTo),
      h('div', { class: 'folder-row' }, folder, button(T.change, actions.changeFolder))),
    h('div', { class: 'options' }, modkit.el, shortcut.el),
    h('div', { class: 'actions' }, button(T.portIt, actions.portIt, { kind: 'primary' })));

  function update(s, v) {
    setText(folder, s.folder);
    folder.title = s.folder;
    modkit.set(v.withModkit);
    shortcut.set(v.shortcut);
  }
  update(state, values);
  return { el, update };
}

function checkbox(key, label, onchange) {
  const input = h('input', { type: 'checkbox', 'data-key': key, onchange: () => onchange(input.checked) });
  const el = h('label', { class: 'check' }, input, h('span', { class: 'check-box', 'aria-hidden': 'true' }), h('span', {}, label));
  return { el, set: (on) => { input.checked = on; } };
}

// --- mods -------------------------------------------------------------------

function modCard(mod, actions) {
  const meta = [mod.version ? `v${mod.version}` : '', mod.author ? `by ${mod.author}` : '']
    .filter(Boolean).join(SEP);
  const badges = [
    mod.code ? h('span', { class: caps('badge badge-code') }, T.badgeCode) : null,
    mod.textures > 0 ? h('span', { class: caps('badge') }, T.badgeTextures(mod.textures)) : null,
  ];
  const toggle = () => actions.toggleMod(mod.folder);
  return h('div', {
    class: 'mod', role: 'checkbox', tabindex: '0', 'data-key': `mod:${mod.folder}`, 'data-folder': mod.folder,
    onclick: toggle,
    onkeydown: (e) => {
      if (e.key === ' ' || e.key === 'Enter') {
        e.preventDefault();
        toggle();
      }
    },
  },
  h('span', { class: 'check-box', 'aria-hidden': 'true' }),
  h('div', { class: 'mod-body' },
    h('div', { class: 'mod-head' }, h('span', { class: 'mod-name' }, mod.name), badges),
    meta ? h('div', { class: 'mod-meta' }, meta) : null,
    mod.description ? h('div', { class: 'mod-desc' }, mod.description) : null));
}

function modsView(state, values, actions) {
  const count = h('span', { class: caps('pill count') });
  const all = button(T.selectAll, actions.selectAll);
  const none = button(T.selectNone, actions.selectNone);
  const list = h('div', { class: 'mods-list' });
  const el = h('div', { class: 'screen screen-mods' },
    h('div', { class: 'screen-head' }, h('h2', { class: caps() }, T.modsHeading), count, h('div', { class: 'row' }, all, none)),
    h('p', { class: caps('fine') }, T.modsExplain),
    list,
    h('div', { class: 'actions' }, button(T.back, actions.modsBack), button(T.continue, actions.modsContinue, { kind: 'primary' })));

  let shownMods = null;
  function update(_s, v) {
    const chosen = v.available.filter((m) => v.selected.includes(m.folder)).length;
    setText(count, T.modsCount(chosen, v.available.length));
    all.disabled = v.available.every((m) => v.selected.includes(m.folder));
    none.disabled = v.selected.length === 0;
    if (shownMods !== v.available) {
      shownMods = v.available;
      list.replaceChildren(...(v.available.length
        ? [h('div', { class: 'mods-grid', role: 'group', 'aria-label': T.modsGroup }, v.available.map((m) => modCard(m, actions)))]
        : [h('p', { class: caps('empty') }, T.noMods)]));
    }
    for (const card of list.querySelectorAll('.mod')) {
      card.setAttribute('aria-checked', String(v.selected.includes(card.dataset.folder)));
    }
  }
  update(state, values);
  return { el, update };
}

// --- sibling game -----------------------------------------------------------

function offerView(_state, _values, actions) {
  return {
    el: h('div', { class: 'screen screen-offer' },
      h('h2', { class: caps() }, T.offerHeading),
      h('p', { class: 'lead' }, T.offerText),
      h('p', { class: caps('fine') }, T.offerSkipNote),
      h('div', { class: 'actions' },
        button(T.skip3d, actions.skip3d),
        button(T.okayChoose, actions.okayChoose, { kind: 'primary' }))),
  };
}

function wbyView(state, values, actions) {
  const choose = button(T.wbyChoose, actions.pickWby);
  const file = h('span', { class: caps('wby-file') });
  const status = h('p', { class: 'wby-status', 'aria-live': 'polite' });
  const skip = button(T.skip, actions.wbySkip);
  const go = button(T.importAndPort, actions.wbyImport, { kind: 'primary' });
  const el = h('div', { class: 'screen screen-wby' },
    h('h2', { class: caps() }, T.wbyHeading),
    h('p', { class: 'lead' }, T.wbyLead, h('b', {}, WBY_VERSION), '.'),
    h('div', { class: 'row wby-pick' }, choose, file),
    status,
    h('div', { class: 'actions' }, skip, go));

  function update(s) {
    choose.disabled = s.checking;
    skip.disabled = s.checking;
    go.disabled = !(s.valid && !s.checking);
    setText(file, s.path ? baseName(s.path) : T.wbyDropHint);
    file.classList.toggle('muted', !s.path);
    status.className = 'wby-status';
    status.removeAttribute('role');
    if (s.checking) {
      status.classList.add('caps', 'pending');
      setText(status, T.wbyChecking);
    } else if (s.valid) {
      status.classList.add('caps', 'ok');
      setText(status, T.wbyValid);
    } else if (s.error) {
      status.classList.add('err');
      status.setAttribute('role', 'alert');
      setText(status, s.error);
    } else {
      setText(status, '');
    }
  }
  update(state, values);
  return { el, update };
}

// --- working ----------------------------------------------------------------

function workingView(state, values, actions, now) {
  const stageItems = STAGES.map((s) => {
    const mark = h('span', { class: 'stage-mark', 'aria-hidden': 'true' });
    const counts = h('span', { class: 'stage-count' });
    const li = h('li', { class: 'stage' }, mark, h('span', { class: caps('stage-label') }, s.label), counts);
    return { li, mark, counts };
  });
  const bar = progressBar({ cells: 40, showPercent: true });
  const status = h('span', { class: 'status-line' });
  const eta = createEtaTracker();
  let lastProgress;
  let etaShown = null;

  const el = h('div', { class: 'screen screen-working' },
    h('div', { class: 'working-side' },
      h('div', { class: 'spinner', 'aria-hidden': 'true' }, h('img', { src: 'img/mark.svg', alt: '' })),
      h('div', { class: caps('working-title') }, T.porting)),
    h('div', { class: 'working-main' },
      h('ol', { class: 'stages' }, stageItems.map((s) => s.li)),
      bar.el,
      h('div', { class: 'status-row' }, status, button(T.cancel, actions.cancelPort))));

  function update(s) {
    const p = s.progress;
    if (p !== lastProgress) {
      lastProgress = p;
      etaShown = eta(p, now());
    }
    const current = stageIndex(p);
    stageItems.forEach((item, i) => {
      const where = i < current ? 'past' : i === current ? 'current' : 'future';
      item.li.className = `stage ${where}`;
      setText(item.mark, where === 'past' ? '\u2713' : where === 'current' ? '\u25b8' : '\u00b7');
      const showCounts = where === 'current' && p?.stage === 'assets' && p.filesTotal > 0;
      setText(item.counts, showCounts ? `${groupDigits(p.filesDone)} / ${groupDigits(p.filesTotal)}` : '');
    });
    bar.set(progressFraction(p));
    if (p?.stage === 'assets') {
      const sizes = T.sizeOf(formatSize(p.bytesDone), formatSize(p.bytesTotal));
      setText(status, etaShown ? sizes + T.about(etaShown) : sizes);
      status.removeAttribute('title');
    } else {
      setText(status, T.into + s.folder);
      status.title = s.folder;
    }
  }
  update(state, values);
  return { el, update, dispose: bar.dispose };
}

// --- done and error -----------------------------------------------------------

function doneView(state, _values, actions) {
  const { result } = state;
  const where = h('p', { class: 'done-where' },
    h('span', { class: 'folder-path', title: result.folder }, result.folder),
    result.shortcut !== null && result.shortcut !== undefined ? h('span', { class: 'muted' }, T.shortcutWritten) : null);
  return {
    el: h('div', { class: 'screen screen-done' },
      h('div', { class: 'done-badge', 'aria-hidden': 'true' }, '\u2713'),
      h('h2', { class: caps('big') }, T.readyToPlay),
      where,
      h('div', { class: 'actions center' },
        button(T.play, actions.play, { kind: 'primary' }),
        button(T.showFolder, actions.showFolder),
        button(T.portAnother, actions.portAnother))),
  };
}

function errorView(state, _values, actions) {
  const canRetry = Boolean(state.apk && state.folder);
  return {
    el: h('div', { class: 'screen screen-error' },
      h('h2', { class: caps('err-heading') }, T.errorHeading),
      h('p', { class: 'error-message selectable' }, state.message),
      h('div', { class: 'actions' },
        canRetry ? button(T.tryAgain, actions.tryAgain, { kind: 'primary' }) : null,
        button(T.chooseAnother, actions.pickGame),
        button(T.startOver, actions.startOver))),
  };
}

export const VIEWS = {
  idle: idleView,
  checking: checkingView,
  ready: readyView,
  mods: modsView,
  'wby-offer': offerView,
  wby: wbyView,
  working: workingView,
  done: doneView,
  error: errorView,
};
