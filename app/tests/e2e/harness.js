// Injected ahead of an end-to-end script: runs its body against the page's
// own bridge module and reports each check through the shell's test hook.
// The body gets {bridge, test, check, equal, rejects, until, sleep}.
window.e2e = (() => {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const show = (value) => JSON.stringify(value);

  function run(body) {
    import(new URL('src/bridge.js', location.href).href).then(async (bridge) => {
      const test = (name, args = {}) => bridge.invoke(`test:${name}`, args);
      const check = (name, ok, detail = '') => test('result', { name, ok: Boolean(ok), detail: String(detail) });
      const equal = (name, actual, expected) =>
        check(name, show(actual) === show(expected), `got ${show(actual)}, expected ${show(expected)}`);
      const rejects = async (name, promise, expected) => {
        try {
          const value = await promise;
          await check(name, false, `answered ${show(value)}`);
        } catch (err) {
          await check(name, err === expected, `failed with ${show(err)}, expected ${show(expected)}`);
        }
      };
      const until = async (condition, ms = 30000) => {
        for (const end = Date.now() + ms; Date.now() < end; await sleep(20)) if (await condition()) return true;
        return false;
      };
      try {
        await body({ bridge, test, check, equal, rejects, until, sleep });
      } catch (err) {
        await check('the script ran without throwing', false, (err && err.stack) || err);
      }
      await test('done');
      await bridge.close();
    });
  }

  return { run };
})();
