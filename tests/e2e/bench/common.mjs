// Shared pieces of the benchmarks: order statistics, CPU time of a process tree, a paced
// sender and the table printer. Benchmarks report figures; they assert nothing.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

import { descendants } from '../lib/procTree.mjs';

export { descendants };

// Nearest-rank percentile of numbers already sorted ascending.
export function pct(sorted, p) {
  if (sorted.length === 0) return NaN;
  const i = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[i];
}

// The same statistics, as a function body that runs in the page (no round trip of the samples).
export const PAGE_STATS = `
  const stats = (xs) => {
    const s = Float64Array.from(xs).sort();
    const at = (p) => s.length ? s[Math.min(s.length - 1, Math.max(0, Math.ceil(p / 100 * s.length) - 1))] : NaN;
    return { n: s.length, p50: at(50), p95: at(95), p99: at(99), max: s.length ? s[s.length - 1] : NaN };
  };`;

// CPU seconds used so far per command name, over the tree under `root` (and node itself).
export function cpuByName(root) {
  const tick = 100; // USER_HZ on Linux
  const out = {};
  for (const pid of [...descendants(root), process.pid]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const secs = (Number(f[11]) + Number(f[12])) / tick;
      const key = pid === process.pid ? 'node(fakes)' : comm;
      out[key] = (out[key] || 0) + secs;
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// Percent of one core per process name between two cpuByName readings.
export function cpuShare(before, after, seconds) {
  return Object.entries(after)
    .map(([k, v]) => [k, ((v - (before[k] || 0)) / seconds) * 100])
    .filter(([, v]) => v >= 1)
    .sort((a, b) => b[1] - a[1])
    .map(([k, v]) => `${k} ${v.toFixed(0)}%`)
    .join(', ');
}

// Calls send(i) `rate` times a second for `seconds` (rate Infinity: as fast as `ready()`
// allows). Returns how many were sent and over how long. With `corked` (the writable the
// sends go to), each burst of an unpaced run leaves in one write: a write per message
// would cost the sender more than the target spends on it, so the sender, not the
// target, would set the most it takes.
export async function paced({ rate, seconds, send, ready = () => true, corked = null }) {
  const t0 = Date.now();
  const end = t0 + seconds * 1000;
  let sent = 0;
  while (Date.now() < end) {
    if (rate === Infinity) {
      if (ready()) {
        corked?.cork();
        for (let k = 0; k < 200; k++) send(sent++);
        corked?.uncork();
      }
      await new Promise((r) => setImmediate(r));
    } else {
      const due = Math.floor(((Date.now() - t0) / 1000) * rate);
      while (sent < due) send(sent++);
      await sleep(2);
    }
  }
  return { sent, seconds: (Date.now() - t0) / 1000 };
}

export function table(headers, rows) {
  const cells = [headers, ...rows].map((r) => r.map((c) => String(c)));
  const widths = headers.map((_, i) => Math.max(...cells.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  console.log(line(cells[0]));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const r of cells.slice(1)) console.log(line(r));
}

export const fmt = (x, digits = 0) => (Number.isFinite(x) ? x.toFixed(digits) : '-');

// The bare WebKitGTK program (qm-bench-bare-webkit) started with `args`, driven on its
// standard input: run(window, body, ...args) evaluates `body` in that window and resolves
// with its JSON answer; send(line) writes a raw line to `input`.
export async function startBare(program, args) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'ignore'] });
  child.stdin.on('error', () => {});
  const results = [];
  let ready;
  const loaded = new Promise((r) => { ready = r; });
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') ready();
    else if (line.startsWith('=')) results.shift()?.(JSON.parse(line.slice(1)));
  });
  await Promise.race([loaded, sleep(30000).then(() => { throw new Error('the bare program did not load'); })]);
  return {
    pid: child.pid,
    run: (i, body, ...args) => new Promise((r) => {
      results.push(r);
      const withArgs = `const args = ${JSON.stringify(args)}; ${body}`;
      child.stdin.write(`!${i} ${withArgs.replace(/\n/g, ' ')}\n`);
    }),
    send: (text) => child.stdin.write(`${text}\n`),
    input: child.stdin,
    ready: () => child.stdin.writableLength < (1 << 20),
    async stop() {
      child.stdin.end();
      await Promise.race([new Promise((r) => child.on('exit', r)), sleep(3000)]);
      child.kill('SIGKILL');
    },
  };
}
