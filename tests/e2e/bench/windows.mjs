// Benchmark of undocked windows in the windowed program: total PSS of every process of
// the program with main alone and with 1 and 3 group windows, and the time from an undock
// click to the new window's first paint, beside the floor measured in the same run: the
// bare GTK 3 + WebKitGTK program (qm-bench-bare-webkit) with as many windows of a tiny page
// at the group windows' size, sharing one web process. Loopback only; figures, no assertions.
//   node windows.mjs [ROUNDS]   (through scripts/bench-windows; default 1 round)
// QM_BENCH_PROGRAMS (colon-separated) measures further builds of the program beside it,
// in turn within each round, so load on the machine falls on all alike.
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { PROGRAM, handleOf, shellFn, startApp, waitFor } from '../lib/harness.mjs';
import { signIn } from '../lib/page.mjs';
import { descendants, fmt, pct, startBare, table } from './common.mjs';

const ROUNDS = Math.max(1, Number(process.argv[2] || 1));
const BARE = process.env.QM_BENCH_BARE;
const PROGRAMS = [PROGRAM, ...(process.env.QM_BENCH_PROGRAMS || '').split(':').filter(Boolean)];
// The size undockPanel gives a new group window.
const GROUP_SIZE = [720, 480];

// PSS in MB of the program and every process under it (web and network processes), the
// same per process name, and the anonymous part alone: the libraries' pages are shared
// with every process on the machine that maps them, so their share moves as other
// programs start and end, while what the program allocates does not.
function pssMb(root) {
  let kb = 0;
  let anonKb = 0;
  const parts = {};
  for (const pid of descendants(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const m = /^Pss:\s+(\d+) kB/m.exec(rollup);
      const comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (m) {
        kb += Number(m[1]);
        anonKb += Number(/^Pss_Anon:\s+(\d+) kB/m.exec(rollup)?.[1] || 0);
        parts[comm] = (parts[comm] || 0) + Number(m[1]) / 1024;
      }
    } catch {
      // gone meanwhile
    }
  }
  return { total: kb / 1024, anon: anonKb / 1024, parts };
}

async function settledPss(pid) {
  await sleep(2500);
  const xs = [];
  for (let i = 0; i < 3; i += 1) {
    xs.push(pssMb(pid));
    await sleep(300);
  }
  return xs.sort((a, b) => a.total - b.total)[1];
}

const PANELS = ['Trade Log', 'Activity Log', 'Message Window', 'Scrip Browse'];

async function undock(s, title, forceNew) {
  return s.execute(`
    const at = Date.now();
    const tab = [...document.querySelectorAll('.workspace-host .dv-tab')].find((t) => t.querySelector('.workspace-tab-title')?.textContent === args[0]);
    tab.querySelector('.panel-undock-btn').dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: args[1] }));
    return at;`, title, forceNew);
}

// One program: PSS with main alone, with 1 and with 3 group windows, and each undock's
// click to first paint.
async function measureProgram(program, fake) {
  const app = await startApp({ mode: 'attach', program });
  const s = app.session;
  const pid = app.app.pid;
  try {
    await signIn(s, fake);
    await waitFor('the default tabs', async () => (await s.execute(`return document.querySelectorAll('.workspace-host .dv-tab').length;`)) >= 5, { timeout: 20000 });
    const mainHandle = await s.currentHandle();
    const pss = { 0: await settledPss(pid) };
    const paints = [];
    for (let i = 0; i < 3; i += 1) {
      const before = new Set((await shellFn(s, 'window.get_all')).value);
      const t0 = await undock(s, PANELS[i], true);
      const label = await waitFor('the new window', async () =>
        (await shellFn(s, 'window.get_all')).value.find((l) => !before.has(l) && l.startsWith('group-')) ?? null, { interval: 5 });
      // First paint: the window's page has drawn its docking view.
      const h = await handleOf(s, label, { timeout: 10000 });
      await s.switchTo(h);
      // The page's first contentful paint, on the same wall clock as the click.
      const painted = await waitFor('the first paint', () => s.execute(`
        await new Promise((r) => requestAnimationFrame(r));
        const fcp = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
        return fcp && document.querySelector('.dv-tab') ? performance.timeOrigin + fcp.startTime : null;`), { interval: 20 });
      paints.push(Math.round(painted - t0));
      await s.switchTo(mainHandle);
      if (i === 0 || i === 2) pss[i + 1] = await settledPss(pid);
    }
    return { pss, paints };
  } finally {
    await app.stop();
  }
}

// The floor: the bare program with 1, 2 and 4 windows (main plus 0, 1 and 3 extra).
async function measureBare() {
  const pss = {};
  for (const extra of [0, 1, 3]) {
    const bare = await startBare(BARE, [String(extra + 1), ...GROUP_SIZE.map(String)]);
    try {
      pss[extra] = await settledPss(bare.pid);
    } finally {
      await bare.stop();
    }
  }
  return { pss, paints: [] };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The round whose total is the median, so its per-process parts belong together.
const medianBy = (xs, key) => [...xs].sort((a, b) => key(a) - key(b))[Math.floor(xs.length / 2)];
const partsText = (p) => Object.entries(p.parts).map(([k, v]) => `${k}=${v.toFixed(1)}`).join(', ');

const targets = [...PROGRAMS.map((p, i) => ({ name: PROGRAMS.length > 1 ? `#${i + 1}` : 'program', program: p })),
  ...(BARE ? [{ name: 'bare WebKitGTK', program: null }] : [])];
const runs = new Map(targets.map((t) => [t, []]));
const fake = await startFakeOms();
try {
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const t of targets) runs.get(t).push(t.program ? await measureProgram(t.program, fake) : await measureBare());
  }
} finally {
  await fake.stop();
}

console.log(`PSS after each step settles, median of ${ROUNDS} round(s); load average ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
const rows = [];
const perWindow = new Map();
for (const t of targets) {
  const rs = runs.get(t);
  for (const n of [0, 1, 3]) {
    const at = medianBy(rs, (x) => x.pss[n].total).pss[n];
    const extra = n ? median(rs.map((x) => (x.pss[n].total - x.pss[0].total) / n)) : NaN;
    const extraAnon = n ? median(rs.map((x) => (x.pss[n].anon - x.pss[0].anon) / n)) : NaN;
    if (n === 3) perWindow.set(t, { extra, extraAnon });
    const windows = n ? `${n} group window${n > 1 ? 's' : ''}` : 'main alone';
    rows.push([t.name, windows, fmt(at.total, 1), n ? fmt(extra, 1) : '-', fmt(at.anon, 1), n ? fmt(extraAnon, 1) : '-', partsText(at)]);
  }
}
table(['program', 'windows', 'total PSS (MB)', 'per extra window (MB)', 'anon PSS (MB)', 'anon per extra window (MB)', 'by process (MB)'], rows);
const floor = [...perWindow].find(([t]) => !t.program)?.[1];
if (floor !== undefined) {
  for (const [t, f] of perWindow) {
    if (!t.program) continue;
    console.log(`${t.name}: ${fmt(f.extra, 1)} MB per extra window (anon ${fmt(f.extraAnon, 1)}), floor ${fmt(floor.extra, 1)} MB (anon ${fmt(floor.extraAnon, 1)}; bare WebKitGTK, ${GROUP_SIZE.join('×')} tiny page)`);
  }
}
for (const t of targets.filter((x) => x.program)) {
  const paints = runs.get(t).flatMap((x) => x.paints);
  const sorted = [...paints].sort((a, b) => a - b);
  console.log(`${t.name}: undock click → first paint of the new window: ${paints.map((p) => `${p} ms`).join(', ')} (median ${pct(sorted, 50)} ms)`);
}
if (PROGRAMS.length > 1) PROGRAMS.forEach((p, i) => console.log(`#${i + 1} = ${p}`));
