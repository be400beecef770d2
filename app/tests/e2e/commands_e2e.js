// The bridge between the page and a command host (the stand-in of
// stand_in_host.cpp): answers inline and from other threads, events in
// order, the page's own flow on a drop, and a close request during a port.
e2e.run(async ({ bridge, test, check, equal, rejects, until, sleep }) => {
  await equal('bundled_game', await bridge.invoke('bundled_game'), true);
  await equal('bundled_mods keeps the keys in order', Object.keys((await bridge.invoke('bundled_mods'))[0]),
    ['folder', 'name', 'version', 'author', 'description', 'code', 'textures']);
  await equal('free_folder', await bridge.invoke('free_folder', { folder: '/tmp/games/NHB' }), '/tmp/games/NHB');
  await equal('inspect_apk answers from a worker thread',
    (await bridge.invoke('inspect_apk', { path: '/fixtures/nhb.apk' })).fileName, 'nhb.apk');
  await rejects('inspect_apk fails with its own text', bridge.invoke('inspect_apk', { path: '/fixtures/notes.txt' }),
    'This file could not be opened as an APK (invalid Zip archive).');
  const many = await Promise.all([...Array(20).keys()].map((i) => bridge.invoke('inspect_apk', { path: `/f/${i}.apk` })));
  await equal('twenty calls at once each get their own answer', many.map((info) => info.fileName),
    [...Array(20).keys()].map((i) => `${i}.apk`));
  await rejects('a call the host never answers is still settled', bridge.invoke('never_answers'),
    'The command never_answers ended without an answer.');
  await equal('a second answer to one call is dropped', await bridge.invoke('answers_twice'), 'first');
  await rejects('names are matched exactly', bridge.invoke('Bundled_Game'), 'unknown command Bundled_Game');

  // --- ports and their events ---
  const events = [];
  for (const name of ['dizoda://progress', 'dizoda://finished', 'dizoda://failed'])
    bridge.listen(name, (payload) => events.push([name, payload]));
  const port = { apk: '/fixtures/nhb.apk', folder: '/tmp/out', withModkit: false, shortcut: false };
  const slow = { ...port, apk: '/fixtures/slow.apk' };
  const state = () => bridge.invoke('port_state');
  await equal('start_port answers at once', await bridge.invoke('start_port', slow), null);
  await rejects('a second start_port while one runs', bridge.invoke('start_port', port), 'A port is already running.');
  await bridge.invoke('cancel_port');
  await check('cancel_port stops the port', await until(async () => !(await state()).running));
  await check('a cancelled port ends with "Cancelled."',
    await until(() => events.some(([name, p]) => name === 'dizoda://failed' && p === 'Cancelled.')));
  events.length = 0;
  await bridge.invoke('start_port', port);
  await until(() => events.some(([name]) => name === 'dizoda://finished'));
  await equal('the port\'s events arrive in order',
    events.map(([name, p]) => (name === 'dizoda://progress' ? `${p.stage}${p.filesDone || ''}` : name)),
    ['checking', 'tables', 'assets1', 'assets2', 'assets3', 'installing', 'dizoda://finished']);
  await equal('the final event\'s payload', events.at(-1)[1], { exe: '/tmp/out/NHBZOQ.exe', folder: '/tmp/out', shortcut: null });

  // --- a real drag from another window; the page's own flow then goes
  // through inspect_apk and free_folder ---
  const drops = [];
  const off = bridge.onFileDrop((drop) => drops.push(drop));
  await bridge.invoke('show_drag_source');
  // On a busy machine the source window may not be mapped and placed in
  // time for the synthetic pointer: try the drag again before giving up.
  for (let attempt = 0; attempt < 3 && !drops.some((d) => d.type === 'drop'); ++attempt) {
    drops.length = 0;
    await sleep(300 * (attempt + 1));
    await bridge.invoke('drag_file');
    await until(() => drops.some((d) => d.type === 'drop'));
  }
  off();
  const kinds = [...new Set(drops.map((d) => d.type))];
  await equal('a file dragged onto the window is announced and dropped as a path',
    [kinds[0], kinds.at(-1), drops.at(-1)?.paths], ['enter', 'drop', ['/tmp/Dropped Game.apk']]);
  await test('drop', { type: 'drop', uris: ['file:///fixtures/nhb.apk'] });
  const screen = () => document.querySelector('[data-screen]')?.dataset.screen;
  await check('a dropped APK takes the page to its ready screen', await until(() => screen() === 'ready'), screen());
  await sleep(400);  // let the screen settle for the picture
  const shot = await test('snapshot', { name: 'dizoda_ready' });
  await check('a screenshot of the ready screen is saved', typeof shot === 'string', shot);

  // --- a close request during a port ---
  await bridge.invoke('start_port', slow);
  await bridge.close();
  await check('a close during a port cancels it', await until(async () => (await state()).cancelled));
  await equal('and keeps the window open while the port runs', await state(), { running: true, cancelled: true });
  // The window now closes once the port has stopped; the hook checks that
  // no port was running then, and the host that the shell waited for it.
});
