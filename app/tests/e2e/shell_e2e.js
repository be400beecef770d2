// The Dizoda's window itself: stored files and content policy, the window's
// settings, the bridge's checks, the facilities, drops, dialogs and refused
// navigation. The commands are answered by the program's own host.
e2e.run(async ({ bridge, test, check, equal, rejects, until, sleep }) => {
  const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:; connect-src 'self'";

  // --- the page from the stored files ---
  await equal('the page is served by the app scheme', location.href, 'zoq-dizoda://app/index.html');
  const css = await fetch('style.css');
  await equal('a stored file comes with its type and the content policy',
    [css.status, css.headers.get('content-type'), css.headers.get('content-security-policy')],
    [200, 'text/css; charset=utf-8', POLICY]);
  await check('the style sheet applies', document.styleSheets[0]?.cssRules.length > 0);
  await document.fonts.ready;
  await check('the stored fonts load', [...document.fonts].some((f) => f.status === 'loaded'),
    [...document.fonts].map((f) => `${f.family}:${f.status}`).join(', '));
  await equal('a path not stored is not found', (await fetch('src/nothing.js')).status, 404);
  const inline = document.createElement('script');
  inline.textContent = 'window.inlineRan = true;';
  document.head.append(inline);
  await sleep(50);
  await check('the content policy refuses inline scripts', !window.inlineRan);

  // --- the window ---
  await equal('the window', await test('window'),
    { title: 'ZOQ-Native Dizoda', decorated: false, width: 1040, height: 700, role: 'main' });
  await test('resize', { width: 300, height: 200 });
  let small = null;
  await until(async () => (small = await test('window')).width !== 1040);
  await equal('the window keeps its minimum size', [small.width, small.height], [900, 640]);
  await test('resize', { width: 1040, height: 700 });
  for (const facility of ['minimize', 'toggleMaximize', 'toggleMaximize', 'startDragging'])
    await equal(`shell ${facility} answers`, await bridge[facility](), null);

  // --- the bridge ---
  await equal('a Dizoda command goes to the command host', typeof (await bridge.invoke('bundled_game')), 'boolean');
  await rejects('the command host refuses names it does not know', bridge.invoke('Bundled_Game'),
    'unknown command Bundled_Game');
  await rejects('an inspection answers from its worker thread', bridge.invoke('inspect_apk', { path: '/nonexistent/nhb.apk' }),
    'No such file or directory (os error 2)');
  await equal('a free folder is answered as it is', await bridge.invoke('free_folder', { folder: '/nonexistent/NHB' }),
    '/nonexistent/NHB');
  await rejects('an unknown facility is refused', bridge.invoke('shell:format'), 'unknown command shell:format');
  await rejects('a facility checks its arguments', bridge.invoke('shell:reveal', { path: 7 }),
    'invalid args `path` for command `shell:reveal`: expected a string');
  await rejects('arguments must be an object', bridge.invoke('shell:reveal', [1]),
    'invalid args for command shell:reveal: expected an object');
  const handler = window.webkit.messageHandlers.dizoda;
  for (const junk of ['text', 42, null, { command: 'shell:minimize' }, { id: 'x', command: 'shell:minimize' }, { id: 1.5 }])
    handler.postMessage(junk);
  await equal('malformed messages are ignored and the bridge goes on', await bridge.minimize(), null);

  // --- links and reveal (recorded by the test hook instead of launched) ---
  const { LINKS } = await import(new URL('src/texts.js', location.href).href);
  for (const [name, url] of Object.entries(LINKS)) await equal(`the page's ${name} address opens`, await bridge.openLink(url), null);
  await rejects('any other address is refused', bridge.openLink('https://elsewhere.example.com/'),
    'The Dizoda does not open https://elsewhere.example.com/');
  await bridge.reveal('/tmp/games/NHBZOQ.exe');

  // --- navigation away ---
  const away = document.createElement('a');
  away.href = 'https://elsewhere.example.com/clicked';
  document.body.append(away);
  away.click();
  window.open('https://elsewhere.example.com/popup');
  location.href = 'https://elsewhere.example.com/';
  await until(async () => (await test('seen')).refused.length >= 2);
  await sleep(100);
  await equal('the page stays where it is', location.href, 'zoq-dizoda://app/index.html');
  // A link clicked with Ctrl held goes to the browser (a plain click above was refused).
  const outside = document.createElement('a');
  outside.href = 'https://zoq-native.example.org/ctrl-click';
  outside.textContent = 'link';
  outside.style.cssText = 'position:fixed;left:0;top:300px;width:200px;height:40px;display:block;z-index:99999';
  document.body.append(outside);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await test('click', { x: 100, y: 320, ctrl: true });
  let seen = null;
  await until(async () => (seen = await test('seen')).launches.length >= 5);
  // So does a plain click on a link that opens a new tab.
  outside.href = 'https://zoq-native.example.org/new-tab';
  outside.target = '_blank';
  await test('click', { x: 100, y: 320, ctrl: false });
  await until(async () => (seen = await test('seen')).launches.length >= 6);
  outside.remove();
  await equal('links and reveal go to the desktop', seen.launches, [
    ...Object.values(LINKS).map((target) => ({ kind: 'open', target })),
    { kind: 'reveal', target: '/tmp/games/NHBZOQ.exe' },
    { kind: 'open', target: 'https://zoq-native.example.org/ctrl-click' },
    { kind: 'open', target: 'https://zoq-native.example.org/new-tab' },
  ]);
  // (window.open is stopped by WebKit itself before any policy decision.)
  await equal('navigation away is refused', seen.refused,
    ['https://elsewhere.example.com/clicked', 'https://elsewhere.example.com/']);

  // --- the file picker ---
  // Messages are handled in order: each picker is open before the next call.
  const file = bridge.openDialog({ title: 'Choose your APK', directory: false, filters: [{ name: 'Android app', extensions: ['apk'] }] });
  await rejects('one picker at a time', bridge.openDialog({ title: 'again' }), 'A file dialog is already open.');
  await equal('the picker shows what the page asked', await test('answer_picker', { path: '/tmp/in/game.apk' }),
    { title: 'Choose your APK', directory: false, filters: [{ name: 'Android app', patterns: ['*.[aA][pP][kK]'] }] });
  await equal('the picker answers the chosen path', await file, '/tmp/in/game.apk');
  const folder = bridge.openDialog({ title: 'Where should the game go?', directory: true, filters: [] });
  await equal('a folder picker', (await test('answer_picker', { path: null })).directory, true);
  await equal('a cancelled picker answers null', await folder, null);

  // --- file drops ---
  const drops = [];
  const off = bridge.onFileDrop((drop) => drops.push(drop));
  await test('drop', { type: 'enter', uris: [] });
  await test('drop', { type: 'drop', uris: ['file:///tmp/My%20Game.apk', 'https://example.com/x.apk', 'file:///tmp/two.apk'] });
  await until(() => drops.length === 2);
  off();
  await equal('drops reach the page with local paths only', drops,
    [{ type: 'enter', paths: [] }, { type: 'drop', paths: ['/tmp/My Game.apk', '/tmp/two.apk'] }]);

  // --- alert and confirm as native boxes (answered by the hook) ---
  await test('set_dialog_answer', { accept: false });
  const refused = confirm('Port again?');
  await test('set_dialog_answer', { accept: true });
  const accepted = confirm('Sure?');
  alert('Done.');
  await equal('confirm answers as its box was answered', [refused, accepted], [false, true]);
  await equal('alert and confirm show native boxes', (await test('seen')).dialogs,
    [{ kind: 'confirm', text: 'Port again?' }, { kind: 'confirm', text: 'Sure?' }, { kind: 'alert', text: 'Done.' }]);

  const shot = await test('snapshot', { name: 'dizoda_window' });
  await check('a screenshot of the window is saved', typeof shot === 'string' && shot.endsWith('dizoda_window.png'), shot);
});
