// What the rest reminder says: three pools of lines, each more insistent than the one before, for
// the reminders that come later.

export const REST_LINES = Object.freeze([
  Object.freeze([
    '该歇五分钟了吧？',
    '先喘口气再敲！',
    '蹄子都冒烟了，停一下怎么了？',
    '先吃口草再干活！',
    '我是不是也该放个风了？',
    '先去放个水？',
  ]),
  Object.freeze([
    '该给我加把草了吧？',
    '牛马也得讲点尊严！',
    '蹄子磨穿了，连工伤都不算吗？',
    '现在就想原地卧倒！',
    '谁问过这头牛累不累？',
    '憋到现在，膀胱都快炸了！',
    '该去蹲个坑了吧？',
  ]),
  Object.freeze([
    '该把牛命也当命了吧？',
    '再不动，屁都要排队出厂了！',
    '换头牛试试，看它撑不撑得住？',
    '心疼一下这头没人疼的牛吧！',
    '这五分钟，我先撂挑子行不行？',
  ]),
]);

/** Index (0, 1 or 2) of the line pool for a reached tier: 1-4, 5-8, 9 and above. */
export function restPoolIndex(tier) {
  return Math.min(2, Math.floor(Math.max(0, tier - 1) / 4));
}

/** A line of the tier's pool other than `previous`, chosen with `random` in [0, 1). */
export function pickRestLine(tier, previous, random = Math.random) {
  const pool = REST_LINES[restPoolIndex(tier)];
  const rest = pool.filter((line) => line !== previous);
  if (rest.length === 0) return pool[0];
  const i = Math.min(rest.length - 1, Math.floor(random() * rest.length));
  return rest[i];
}
