// Entry of the page: builds the frame, starts the flow and keeps the card in
// step with the flow's state.

import * as bridge from './bridge.js';
import { blockDropNavigation, buildChrome, installWindowDrag } from './chrome.js';
import { createFlow } from './flow.js';
import { VIEWS } from './views.js';

const flow = createFlow(bridge);
const { notice, card, overlay } = buildChrome(document.getElementById('app'), bridge);
const now = () => performance.now();

let view = null;
let shown = null;

function mount(state, values) {
  view?.dispose?.();
  view = VIEWS[state.kind](state, values, flow.actions, now);
  card.dataset.screen = state.kind;
  card.replaceChildren(view.el);
}

function render(state, values) {
  notice.hidden = values.gameInside;
  overlay.hidden = !(values.draggingOver && state.kind !== 'working');
  if (!shown || shown.kind !== state.kind || (!view.update && shown !== state)) {
    // Keep the keyboard focus on the same control when a screen is rebuilt.
    const key = shown?.kind === state.kind ? document.activeElement?.dataset?.key : undefined;
    mount(state, values);
    if (key) card.querySelector(`[data-key="${CSS.escape(key)}"]`)?.focus();
  } else {
    view.update?.(state, values);
  }
  shown = state;
}

flow.subscribe(render);
blockDropNavigation();
installWindowDrag(bridge);
flow.start();
