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

const EXCLUSIVE = 1n << 56n;

// A process's mappings from /proc/PID/smaps: the kB of pages it alone maps (mapped once, by it)
// and, as [first page, page count], the mappings that hold pages it shares with some process.
// Only those need the page map: a web engine reserves tens of GiB of address space, and reading
// its page map entry by entry took minutes, which shifted the benchmark's next phase.
function mappingsOf(pid) {
  const result = { privateKb: 0, shared: [] };
  let smaps;
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return result; // ended meanwhile
  }
  let range = null;
  let sharedKb = 0;
  const close = () => {
    if (range && sharedKb > 0) result.shared.push(range);
  };
  for (const line of smaps.split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (m) {
      close();
      const first = BigInt(`0x${m[1]}`) / BigInt(PAGE);
      range = line.endsWith('[vsyscall]') ? null : [Number(first), Number(BigInt(`0x${m[2]}`) / BigInt(PAGE) - first)];
      sharedKb = 0;
      continue;
    }
    if (!range) continue;
    const field = /^(Private_Clean|Private_Dirty|Shared_Clean|Shared_Dirty):\s+(\d+) kB/.exec(line);
    if (!field) continue;
    if (field[1].startsWith('Private')) result.privateKb += Number(field[2]);
    else sharedKb += Number(field[2]);
  }
  close();
  return result;
}

const CHUNK = 1 << 16; // page map entries read at a time

// The page frames of the shared pages of a process (a page mapped by it alone is in privateKb).
function sharedFramesOf(pid, ranges) {
  const frames = [];
  let fd;
  try {
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return frames;
  }
  const buf = Buffer.alloc(CHUNK * 8);
  const entries = new BigUint64Array(buf.buffer, buf.byteOffset, CHUNK);
  try {
    for (const [first, count] of ranges) {
      for (let done = 0; done < count; done += CHUNK) {
        const want = Math.min(CHUNK, count - done);
        let got = 0;
        try {
          got = readSync(fd, buf, 0, want * 8, (first + done) * 8);
        } catch {
          break;
        }
        for (let i = 0; i < got / 8; i += 1) {
          const entry = entries[i];
          if ((entry & PRESENT) === 0n || (entry & EXCLUSIVE) !== 0n) continue;
          const pfn = entry & PFN_MASK;
          if (pfn === 0n) throw new Error('page frames are hidden: run as root');
          frames.push(pfn);
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return frames;
}

const pids = process.argv.slice(2);
const perPid = pids.map((pid) => {
  const { privateKb, shared } = mappingsOf(pid);
  return [pid, privateKb, sharedFramesOf(pid, shared)];
});
const users = new Map();
for (const [, , frames] of perPid) {
  // A frame mapped twice by one process counts twice, as PSS counts it.
  for (const f of frames) users.set(f, (users.get(f) || 0) + 1);
}
let total = 0;
for (const [pid, privateKb, frames] of perPid) {
  let kb = privateKb;
  for (const f of frames) kb += PAGE / 1024 / users.get(f);
  total += kb;
  console.log(`${pid} ${Math.round(kb)}`);
}
console.log(`total ${Math.round(total)}`);
