// A whole port through the real Dizoda: the synthetic game APK dropped on
// the page, the page's own flow through the mods and the sibling game's
// offer, the real port into a folder beside the APK, and the done screen.
// A named pipe dropped first, on each of the two drop screens, is refused at
// once with the open error. portFixtures (written before the run) names the files.
e2e.run(async ({ bridge, test, check, equal, until, sleep }) => {
  const { folder, apk, wbyApk, pipe } = window.portFixtures;
  const target = `${folder}/NHB Lantern Quarter PC`;
  const screen = () => document.querySelector('[data-screen]')?.dataset.screen;
  const buttonFor = (label) => document.querySelector(`button[data-key="${label}"]`);
  const press = async (label, next) => {
    const found = await until(() => buttonFor(label) && !buttonFor(label).disabled, 30000);
    if (found) buttonFor(label).click();
    await check(`"${label}" leads to the ${next} screen`, found && (await until(() => screen() === next)),
      `on ${screen()}`);
  };

  const stages = [];
  let final = null;
  bridge.listen('dizoda://progress', (p) => {
    if (stages.at(-1) !== p.stage) stages.push(p.stage);
  });
  bridge.listen('dizoda://finished', (p) => (final = ['finished', p]));
  bridge.listen('dizoda://failed', (p) => (final = ['failed', p]));

  const message = (selector) => document.querySelector(selector)?.textContent;
  await test('drop', { type: 'drop', uris: [`file://${pipe}`] });
  await check('a dropped named pipe is refused at once',
    await until(() => screen() === 'error', 5000), `on ${screen()}`);
  await equal('with the open error', message('.error-message'), 'Not a regular file');
  await test('drop', { type: 'drop', uris: [`file://${apk}`] });
  await check('the dropped APK is checked and ready to port', await until(() => screen() === 'ready'), screen());
  await press('Port it', 'mods');
  await press('Continue', 'wby-offer');
  await press('Okay, choose APK', 'wby');
  await test('drop', { type: 'drop', uris: [`file://${pipe}`] });
  await check('a named pipe dropped for the sibling game is refused at once',
    await until(() => message('.wby-status') === 'Not a regular file', 5000), message('.wby-status'));
  await test('drop', { type: 'drop', uris: [`file://${wbyApk}`] });
  await press('Import and port', 'working');

  await check('the port finishes on the done screen', await until(() => screen() === 'done', 90000),
    `on ${screen()}, final event ${JSON.stringify(final)}`);
  await equal('the finished event', final,
    ['finished', { exe: `${target}/NHBZOQ.exe`, folder: target, shortcut: null }]);
  await equal('the stages the page was shown', stages, ['checking', 'tables', 'assets', 'installing', 'mod-assets']);

  // free_folder answers another name for anything that exists.
  for (const path of ['NHBZOQ.exe', 'data', 'mods/Enhancements/wby/characters.txt']) {
    await equal(`the install holds ${path}`, await bridge.invoke('free_folder', { folder: `${target}/${path}` }),
      `${target}/${path} (2)`);
  }

  await sleep(400);  // let the screen settle for the picture
  const shot = await test('snapshot', { name: 'dizoda_done' });
  await check('a screenshot of the done screen is saved', typeof shot === 'string', shot);
});
