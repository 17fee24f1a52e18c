// Benchmark (not a test): the engine-trading stream from a flooding fake trading WebSocket
// through the native bridge to listeners in the page, with one and with three windows.
// Each frame carries its send time (Date.now(), same machine clock as the page).
//   node streams_window.mjs [SECONDS_PER_RUN]   (through scripts/bench-streams-window)
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { command, openWindow, shellFn, startApp, waitFor } from '../lib/harness.mjs';
import { PAGE_STATS, cpuByName, cpuShare, fmt, paced, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 5);
const RATES = [1000, 5000, Infinity];
const EVENT = 'engine-trading';

// Records every bench frame this window receives, keyed by run.
const RECORDER = `
  if (!window.__bench) {
    window.__bench = { run: null, n: 0, first: 0, last: 0, lat: [] };
    window.__QM_IPC__.observe((name, payload) => {
      if (name !== 'engine-trading') return;
      const now = Date.now();
      const b = window.__bench;
      const m = JSON.parse(payload);
      if (m.type !== 'bench' || m.run !== b.run) return;
      if (b.n === 0) b.first = now;
      b.n += 1;
      b.last = now;
      b.lat.push(now - m.sent);
    });
  }
  return true;`;

async function arm(s, handle, run) {
  await s.switchTo(handle);
  await s.execute('Object.assign(window.__bench, { run: args[0], n: 0, first: 0, last: 0, lat: [] }); return true;', run);
}

async function counted(s, handle) {
  await s.switchTo(handle);
  return s.execute('return window.__bench.n;');
}

async function summary(s, handle) {
  await s.switchTo(handle);
  return s.execute(`${PAGE_STATS}
    const b = window.__bench;
    return { n: b.n, span: (b.last - b.first) / 1000, lat: stats(b.lat) };`);
}

const fake = await startFakeOms();
const app = await startApp({ mode: 'attach' });
const rows = [];
try {
  const s = app.session;
  const main = await s.currentHandle();
  const windows = [main];
  const listenIn = async (h) => {
    await s.switchTo(h);
    await s.execute(RECORDER);
    const r = await shellFn(s, 'event.listen', { event: EVENT });
    if (!r.ok) throw new Error(`event.listen: ${r.error}`);
  };
  await listenIn(main);
  const started = await command(s, 'trading_ws_start', { engineUrl: fake.engineUrl });
  if (!started.ok) throw new Error(`trading_ws_start: ${started.error}`);
  await waitFor('the trading socket', () => fake.trading.open > 0, { timeout: 20000 });
  const socket = [...fake.trading.sockets][0];

  let runId = 0;
  const measure = async () => {
    for (const rate of RATES) {
      runId += 1;
      for (const h of windows) await arm(s, h, runId);
      await s.switchTo(main);
      const cpu0 = cpuByName(app.app.pid);
      const t0 = Date.now();
      const run = runId;
      const flood = await paced({
        rate,
        seconds: SECONDS,
        ready: () => socket.bufferedAmount < (1 << 20),
        send: (seq) => socket.send(JSON.stringify({ type: 'bench', run, seq, sent: Date.now() })),
      });
      // Let what is queued arrive (bounded), then read each window.
      const drainEnd = Date.now() + 20000;
      for (;;) {
        const ns = [];
        for (const h of windows) ns.push(await counted(s, h));
        if (ns.every((n) => n >= flood.sent) || Date.now() > drainEnd) break;
        await sleep(200);
      }
      // Over the flood and its drain: the work each frame cost, wherever it queued.
      const cpu = cpuShare(cpu0, cpuByName(app.app.pid), (Date.now() - t0) / 1000);
      for (const [i, h] of windows.entries()) {
        const r = await summary(s, h);
        rows.push([
          `${windows.length} win / ${i === 0 ? 'main' : `panel-${'ab'[i - 1]}`}`,
          rate === Infinity ? 'max' : rate,
          fmt(flood.sent / flood.seconds),
          `${r.n}/${flood.sent}`,
          fmt(r.span > 0 ? r.n / r.span : NaN),
          fmt(r.lat.p50), fmt(r.lat.p99), fmt(r.lat.max),
          i === 0 ? cpu : '',
        ]);
      }
      await s.switchTo(main);
      await sleep(500);
    }
  };

  await measure();
  for (const label of ['panel-a', 'panel-b']) {
    await s.switchTo(main);
    const h = await openWindow(s, label, { width: 640, height: 420 });
    windows.push(h);
    await listenIn(h);
  }
  await s.switchTo(main);
  await sleep(1000);
  await measure();
} finally {
  await app.stop();
  await fake.stop();
}

console.log(`\nengine-trading stream, ${SECONDS} s per run (latency: frame sent -> page listener, ms)`);
table(['window', 'target/s', 'sent/s', 'received', 'events/s', 'p50', 'p99', 'max', 'CPU, % of a core (flood + drain)'], rows);
