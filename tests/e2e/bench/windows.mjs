// Benchmark of undocked windows in the windowed program: total PSS of every process of
// the program with main alone and with 1 and 3 group windows, and the time from an undock
// click to the new window's first paint. Loopback only; figures, no assertions.
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { handleOf, shellFn, startApp, waitFor } from '../lib/harness.mjs';
import { signIn } from '../lib/page.mjs';
import { descendants, fmt, pct, table } from './common.mjs';

// PSS in MB of the program and every process under it (web and network processes).
function pssMb(root) {
  let kb = 0;
  for (const pid of descendants(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

async function settledPss(pid) {
  await sleep(2500);
  const xs = [];
  for (let i = 0; i < 3; i += 1) {
    xs.push(pssMb(pid));
    await sleep(300);
  }
  return xs.sort((a, b) => a - b)[1];
}

const PANELS = ['Trade Log', 'Activity Log', 'Message Window', 'Scrip Browse'];

async function undock(s, title, forceNew) {
  return s.execute(`
    const at = Date.now();
    const tab = [...document.querySelectorAll('.workspace-host .dv-tab')].find((t) => t.querySelector('.workspace-tab-title')?.textContent === args[0]);
    tab.querySelector('.panel-undock-btn').dispatchEvent(new MouseEvent('click', { bubbles: true, shiftKey: args[1] }));
    return at;`, title, forceNew);
}

async function main() {
  const fake = await startFakeOms();
  const app = await startApp({ mode: 'attach' });
  const s = app.session;
  const pid = app.app.pid;
  try {
    await signIn(s, fake);
    await waitFor('the default tabs', async () => (await s.execute(`return document.querySelectorAll('.workspace-host .dv-tab').length;`)) >= 5, { timeout: 20000 });
    const mainHandle = await s.currentHandle();
    const rows = [];
    const base = await settledPss(pid);
    rows.push(['main alone', fmt(base, 1), '-']);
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
      if (i === 0 || i === 2) {
        const total = await settledPss(pid);
        rows.push([`${i + 1} group window${i ? 's' : ''}`, fmt(total, 1), fmt((total - base) / (i + 1), 1)]);
      }
    }
    table(['windows', 'total PSS (MB)', 'per extra window (MB)'], rows);
    const sorted = [...paints].sort((a, b) => a - b);
    console.log(`undock click → first paint of the new window: ${paints.map((p) => `${p} ms`).join(', ')} (median ${pct(sorted, 50)} ms)`);
  } finally {
    await app.stop();
    await fake.stop();
  }
}

await main();
