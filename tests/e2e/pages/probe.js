// A test page for the end-to-end tests: logs every event it hears through debug_log, as
// "probe[<name>]: <event> <payload>", and runs the steps named in its URL's hash, e.g.
// probe.html#name=main&do=set_config_scale,settings_ready
const params = new URLSearchParams(location.hash.slice(1));
const name = params.get('name') || (location.pathname.endsWith('settings.html') ? 'settings' : 'main');
const log = (text) => hostBridge.invoke('debug_log', { msg: `probe[${name}]: ${text}` });
const events = ['pet://state', 'pet://key', 'pet://click', 'pet://mouse', 'pet://config',
                'pet://listener-error'];
const keyWaiters = [];
const steps = {
  async set_config_scale() {
    const cfg = await hostBridge.invoke('set_config', { patch: { scale: 1.0 } });
    await log(`set_config -> ${JSON.stringify(cfg)}`);
  },
  async settings_ready() { await hostBridge.invoke('settings_ready', {}); },
  async get_config() { await log(`get_config -> ${JSON.stringify(await hostBridge.invoke('get_config', {}))}`); },
  async reset_position() { await hostBridge.invoke('reset_position', {}); await log('reset_position done'); },
  async quit_app() { await log('quit_app'); await hostBridge.invoke('quit_app', {}); },
  async listener_status() {
    await log(`mac_permission_status -> ${await hostBridge.invoke('mac_permission_status', {})}`);
  },
  async bad_calls() {
    const huge = 'x'.repeat(9 << 20);
    const tries = [['no_such_command', {}], ['add_usage', { delta: -1 }], ['add_usage', 'text'],
                   ['debug_log', { msg: 42 }], ['debug_log', { msg: huge }]];
    for (const [cmd, args] of tries) {
      try { await hostBridge.invoke(cmd, args); await log(`${cmd} resolved`); }
      catch (e) { await log(`${cmd} rejected: ${String(e).slice(0, 200)}`); }
    }
  },
  async dump() {
    try {
      await hostBridge.invoke('debug_dump', { dataUrl: 'data:image/png;base64,iVBORw0KGgo=' });
      await log('dump ok');
    } catch (e) {
      await log(`dump rejected: ${e}`);
    }
  },
  // Changes the configuration as fast as the replies come, for the kill test: set_config with a
  // changing patch, then add_usage, logging each count that add_usage answered (its save is done
  // by then). A wheel turn over the page changes the scale, as the pet page's zoom does.
  async storm() {
    let scale = 1;
    addEventListener('wheel', (e) => {
      scale = Math.min(2, Math.max(0.3, scale + (e.deltaY < 0 ? 0.05 : -0.05)));
      hostBridge.invoke('set_config', { patch: { scale } }).then(() => log(`zoom -> ${scale}`), () => {});
    });
    await log('storm');
    for (let i = 0; ; ++i) {
      await hostBridge.invoke('set_config', {
        patch: { opacity: 0.5 + (i % 5) / 10, idle_timeout_secs: [3, 4, 5, 8][i % 4] },
      });
      await log(`add_usage -> ${await hostBridge.invoke('add_usage', { delta: 1 })}`);
    }
  },
  // Waits for the next key press before the steps after it run.
  wait_key() { return new Promise((resolve) => { keyWaiters.push(resolve); }); },

};
for (const event of events) {
  await hostBridge.listen(event, (e) => {
    log(`${event} ${JSON.stringify(e.payload)}`);
    if (event === 'pet://key') keyWaiters.splice(0).forEach((resolve) => resolve());
  });
}
await log('listening');
for (const step of (params.get('do') || '').split(',').filter(Boolean)) {
  try { await steps[step](); } catch (e) { await log(`step ${step} failed: ${e}`); }
}
// Page input, for tests that check what reaches the page itself.
addEventListener('wheel', (e) => log(`wheel deltaY=${e.deltaY} deltaMode=${e.deltaMode}`));
addEventListener('mousedown', (e) => log(`mousedown button=${e.button}`));
