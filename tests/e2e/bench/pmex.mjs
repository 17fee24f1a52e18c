// Benchmark (not a test): the PMEX terminal in the real program with a long watch list
// streaming from the fake gateway at the 0.2 s interval and the order workbench open,
// first in tick-chart mode, then in depth mode; then the stream held down.
// Figures: commits per second of the Market Watch and the workbench (MutationObserver
// callbacks), frame gaps (requestAnimationFrame deltas), and gateway requests per second
// while the stream is down.
//   node pmex.mjs [SECONDS] [SYMBOLS]   (through scripts/bench-pmex)
import { setTimeout as sleep } from 'node:timers/promises';

import { signInPmex, startFakePmex } from '../fakes/pmex.mjs';
import { startApp, waitFor } from '../lib/harness.mjs';
import { click, clickText, waitForSelector, waitForText } from '../lib/page.mjs';
import { PAGE_STATS, fmt, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 10);
const SYMBOLS = Number(process.argv[3] || 200);
const T = '[data-testid="pmex-terminal"]';

const INSTALL = `
  window.__pb?.stop();
  const pb = { gaps: [], commits: { watch: 0, workbench: 0 }, on: true, observers: [] };
  let prev = 0;
  const frame = (t) => {
    if (!pb.on) return;
    if (prev) pb.gaps.push(t - prev);
    prev = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  for (const [name, selector] of [['watch', '.pmex-watch tbody'], ['workbench', '.pmex-workbench']]) {
    const el = document.querySelector(selector);
    if (!el) continue;
    const obs = new MutationObserver(() => { pb.commits[name] += 1; });
    obs.observe(el, { subtree: true, childList: true, characterData: true, attributes: true });
    pb.observers.push(obs);
  }
  pb.stop = () => { pb.on = false; for (const o of pb.observers) o.disconnect(); };
  window.__pb = pb;
  return true;`;

const COLLECT = `${PAGE_STATS}
  const pb = window.__pb;
  pb.stop();
  return { gaps: stats(pb.gaps), commits: pb.commits };`;

async function measure(s, seconds) {
  await s.execute(INSTALL);
  await sleep(seconds * 1000);
  return s.execute(COLLECT);
}

const gateway = await startFakePmex();
const app = await startApp();
const s = app.session;
try {
  await gateway.reset();
  await fetch(`${gateway.baseUrl.replace('/pmex', '')}/__control/contracts`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ count: Math.max(0, SYMBOLS - 4) }),
  });
  await signInPmex(s, gateway);
  await waitFor('the long watch list', async () =>
    (await s.execute(`return document.querySelectorAll('${T} .pmex-watch tr[data-symbol]').length;`)) >= SYMBOLS, { timeout: 60000 });
  const want = Math.min(SYMBOLS, 200);
  const subscribed = await waitFor('the long subscription', async () => {
    const last = (await gateway.streams()).subscriptions.at(-1);
    const n = last ? JSON.parse(last).symbols.length : 0;
    return n === want ? n : null;
  }, { timeout: 60000 });
  await waitForText(s, '[data-testid="pmex-stream-badge"]', 'STREAMING', { timeout: 30000 });

  await click(s, `${T} .pmex-watch tr[data-symbol] td`);
  await waitForSelector(s, '.pmex-workbench');
  const rows = [];
  // The last phase repeats depth mode with the price flashes switched off, to show their share.
  for (const [mode, flashes] of [['Tick Chart', true], ['Depth of Market', true], ['Depth of Market', false]]) {
    await clickText(s, '.pmex-modes button', new RegExp(mode));
    if (!flashes) {
      await s.execute(`const st = document.createElement('style');
        st.textContent = '.pmex-flash-up, .pmex-flash-down { animation: none !important; }';
        document.head.append(st); return true;`);
    }
    await sleep(1000);
    const m = await measure(s, SECONDS);
    rows.push([
      flashes ? mode : `${mode}, no flashes`, String(subscribed), fmt(m.commits.watch / SECONDS, 1), fmt(m.commits.workbench / SECONDS, 1),
      fmt(m.gaps.p50, 1), fmt(m.gaps.p95, 1), fmt(m.gaps.p99, 1), fmt(m.gaps.max, 1),
    ]);
  }
  console.log(`PMEX terminal, ${SYMBOLS} contracts streaming at 0.2 s, ${SECONDS} s per phase`);
  table(['workbench mode', 'streamed', 'watch commits/s', 'workbench commits/s', 'gap p50 ms', 'gap p95 ms', 'gap p99 ms', 'gap max ms'], rows);

  // Stream down: refused at every restart; count what the terminal asks the gateway meanwhile.
  await gateway.refuseStreams(true);
  await gateway.dropStreams();
  await waitForText(s, '[data-testid="pmex-stream-badge"]', /CLOSED|ERROR|RECONNECTING/, { timeout: 10000 });
  const before = (await gateway.requests()).length;
  const t0 = Date.now();
  await sleep(SECONDS * 1000);
  const log = (await gateway.requests()).slice(before);
  const secs = (Date.now() - t0) / 1000;
  const by = {};
  for (const r of log) {
    const key = `${r.method} ${r.target.split('?')[0].replace(/\/pmex/, '').replace(/\/[A-Z0-9-]+(\/|$)/, '/{symbol}$1')}`;
    by[key] = (by[key] || 0) + 1;
  }
  console.log(`\nStream down for ${fmt(secs, 1)} s: ${fmt(log.length / secs, 1)} gateway requests/s`);
  table(['request', 'per second'], Object.entries(by).sort((a, b) => b[1] - a[1]).map(([k, v]) => [k, fmt(v / secs, 2)]));
} finally {
  await app.stop();
  gateway.close();
}
