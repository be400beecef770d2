// Runs inside the page before its scripts: stands in for the desktop shell's
// side of the bridge. It records every message the page posts and answers it
// like the shell would, asynchronously and as JSON.
//
// An answer is {value}, {error}, {hold: true} (kept until the test settles it)
// or a list of those used one after the other (the last one stays).

export function installFakeShell(overrides) {
  const sampleMods = [
    { folder: 'Adswap', name: 'Adswap', version: '1.1', author: 'ZOQ team', description: 'One picture on every advert in the city.', code: false, textures: 61 },
    { folder: 'Enhancements', name: 'Enhancements', version: '1.0', author: 'ZOQ team', description: 'PC extras: a third-person camera (V), handheld-style lighting, mouse aiming with a crosshair and props that come loose when hit.', code: true, textures: 0 },
    { folder: 'Multiplayer', name: 'Multiplayer', version: '2.0', author: 'ZOQ team', description: 'Share one city with 2-32 players, shared vehicles and lettered radar markers (F9 to host or join, T to chat).', code: true, textures: 0 },
    { folder: 'TrainerKit', name: 'Trainer Kit', version: '2.0', author: 'ZOQ team', description: 'Vehicle and world cheats, a spawn menu for vehicles and weapons (F7) and a free camera (F8).', code: true, textures: 0 },
  ];
  const answers = {
    bundled_mods: { value: sampleMods },
    bundled_game: { value: true },
    free_folder: (args) => ({ value: args.folder }),
    inspect_apk: (args) => ({
      value: {
        path: args.path,
        fileName: args.path.split(/[\\/]/).pop(),
        version: '4.4.243',
        files: 1534,
        bytes: 1392000000,
        suggestedFolder: args.path.replace(/[\\/][^\\/]*$/, '') + '/NHB Lantern Quarter PC',
      },
    }),
    inspect_wby_apk: { value: 14 },
    start_port: { value: null },
    cancel_port: { value: null },
    play: { value: null },
    'shell:open_dialog': { value: null },
    'shell:reveal': { value: null },
    'shell:open_link': { value: null },
    'shell:minimize': { value: null },
    'shell:close': { value: null },
    'shell:start_dragging': { value: null },
    'shell:toggle_maximize': { value: null },
    ...overrides,
  };
  const calls = [];
  const held = [];
  const deliver = (message) => setTimeout(() => window.__dizodaReceive(message), 0);
  const settle = (id, answer) => deliver('error' in answer
    ? { id, ok: false, error: answer.error }
    : { id, ok: true, value: answer.value ?? null });

  function answerFor(command, args) {
    let answer = answers[command];
    if (Array.isArray(answer)) answer = answer.length > 1 ? answer.shift() : answer[0];
    if (typeof answer === 'function') answer = answer(args);
    return answer ?? { error: `unknown command ${command}` };
  }

  window.webkit = {
    messageHandlers: {
      dizoda: {
        postMessage(message) {
          const { id, command, args } = JSON.parse(JSON.stringify(message));
          calls.push({ command, args });
          const answer = answerFor(command, args);
          if (answer.hold) held.push({ id, command });
          else settle(id, answer);
        },
      },
    },
  };

  window.__fakeShell = {
    calls,
    answers,
    emit(event, payload) {
      window.__dizodaReceive({ event, payload });
    },
    // Settles the oldest held call of a command.
    release(command, answer) {
      const i = held.findIndex((h) => h.command === command);
      if (i < 0) throw new Error(`no held call of ${command}`);
      const [{ id }] = held.splice(i, 1);
      settle(id, answer);
    },
  };
}
