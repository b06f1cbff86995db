// node pss_alone.mjs PID...: the proportional set size of these processes as if they were the only
// processes on the machine that map their pages. A page's size is split only among the given
// processes that map it (read from /proc/PID/pagemap, which shows page frames to root only), so the
// figure does not drop when other programs happen to map the same libraries. Prints one line per
// process, "<pid> <kB>", and a last line "total <kB>". Pages swapped out or never touched count for
// nothing, as in PSS.
import { openSync, readSync, closeSync, readFileSync } from 'node:fs';

const PAGE = 4096;
const PRESENT = 1n << 63n;
const PFN_MASK = (1n << 55n) - 1n;

function framesOf(pid) {
  const frames = [];
  let maps;
  try {
    maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
  } catch {
    return frames; // ended meanwhile
  }
  let fd;
  try {
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return frames;
  }
  try {
    for (const line of maps.split('\n')) {
      const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (!m || line.endsWith('[vsyscall]')) continue;
      const start = BigInt(`0x${m[1]}`) / BigInt(PAGE);
      const end = BigInt(`0x${m[2]}`) / BigInt(PAGE);
      const count = Number(end - start);
      const buf = Buffer.alloc(count * 8);
      let got = 0;
      try {
        got = readSync(fd, buf, 0, buf.length, Number(start * 8n));
      } catch {
        continue;
      }
      for (let i = 0; i + 8 <= got; i += 8) {
        const entry = buf.readBigUInt64LE(i);
        if ((entry & PRESENT) === 0n) continue;
        const pfn = entry & PFN_MASK;
        if (pfn === 0n) throw new Error('page frames are hidden: run as root');
        frames.push(pfn);
      }
    }
  } finally {
    closeSync(fd);
  }
  return frames;
}

const pids = process.argv.slice(2);
const perPid = pids.map((pid) => [pid, framesOf(pid)]);
const users = new Map();
for (const [, frames] of perPid) {
  // A frame mapped twice by one process counts twice, as PSS counts it.
  for (const f of frames) users.set(f, (users.get(f) || 0) + 1);
}
let total = 0;
for (const [pid, frames] of perPid) {
  let kb = 0;
  for (const f of frames) kb += PAGE / 1024 / users.get(f);
  total += kb;
  console.log(`${pid} ${Math.round(kb)}`);
}
console.log(`total ${Math.round(total)}`);
