// Starts the real pet page and quits through quit_app as soon as #keys=N key presses have
// arrived, the way the settings page or the tray would right after the user stopped typing.
const keys = Number(new URLSearchParams(location.hash.slice(1)).get('keys') || 1);
await import('../main.js');
let heard = 0;
await hostBridge.listen('pet://key', () => {
  heard += 1;
  if (heard === keys) hostBridge.invoke('quit_app', {});
});
await hostBridge.invoke('debug_log', { msg: 'quit_after: listening' });
