// The configuration record as the native side first writes it: every key at its default.
export const DEFAULT_CONFIG = Object.freeze({
  idle_timeout_secs: 4,
  anim_speed: 'normal',
  scale: 0.65,
  opacity: 1,
  click_through: false,
  sound_enabled: true,
  model_id: 'classic',
  usage_count: 0,
  rest_reminder: true,
  rest_interval: 1000,
  pos_x: -1,
  pos_y: -1,
  debug_dump: false,
});
