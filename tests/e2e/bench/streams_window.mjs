// Benchmark (not a test): the engine-trading stream from a flooding fake trading WebSocket
// through the native bridge to listeners in the page, with one and with three windows,
// beside its floor measured in the same run: a bare GTK 3 + WebKitGTK program
// (qm-bench-bare-webkit) that evaluates the same bridge and batch scripts for frames fed
// to it on a pipe at the same rates. Each frame carries its send time (Date.now(), same
// machine clock as the page).
//   node streams_window.mjs [SECONDS_PER_RUN]   (through scripts/bench-streams-window)
// QM_BENCH_PROGRAMS (colon-separated) measures further builds of the program beside it.
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { PROGRAM, command, openWindow, shellFn, startApp, waitFor } from '../lib/harness.mjs';
import { PAGE_STATS, cpuByName, cpuShare, fmt, paced, startBare, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 5);
const RATES = [1000, 5000, Infinity];
const EVENT = 'engine-trading';
const BARE = process.env.QM_BENCH_BARE;
const PROGRAMS = [PROGRAM, ...(process.env.QM_BENCH_PROGRAMS || '').split(':').filter(Boolean)];

// Records every bench frame this window receives, keyed by run, and the batches that
// carried them: a batch's events run in one evaluation, so a microtask marks its end. The
// web process's cost follows the number of batches far more than the number of events.
const RECORDER = `
  if (!window.__bench) {
    window.__bench = { run: null, n: 0, first: 0, last: 0, lat: [], batches: 0, inBatch: false };
    window.__QM_IPC__.observe((name, payload) => {
      if (name !== 'engine-trading') return;
      const now = Date.now();
      const b = window.__bench;
      const m = JSON.parse(payload);
      if (m.type !== 'bench' || m.run !== b.run) return;
      if (!b.inBatch) {
        b.inBatch = true;
        b.batches += 1;
        queueMicrotask(() => { b.inBatch = false; });
      }
      if (b.n === 0) b.first = now;
      b.n += 1;
      b.last = now;
      b.lat.push(now - m.sent);
    });
  }
  return true;`;
const ARM = (run) => `Object.assign(window.__bench, { run: ${run}, n: 0, first: 0, last: 0, lat: [], batches: 0 }); return true;`;
const COUNT = 'return window.__bench.n;';
const SUMMARY = `${PAGE_STATS}
    const b = window.__bench;
    return { n: b.n, batches: b.batches, span: (b.last - b.first) / 1000, lat: stats(b.lat) };`;

// CPU seconds of the target's process tree (program and web processes), node left out.
function cpuTotal(before, after) {
  let total = 0;
  for (const [k, v] of Object.entries(after)) if (k !== 'node(fakes)') total += v - (before[k] || 0);
  return total;
}

// The program, driven through WebDriver and fed by the fake trading WebSocket.
async function programTarget(program, fake) {
  const app = await startApp({ mode: 'attach', program });
  const s = app.session;
  const main = await s.currentHandle();
  const handles = [main];
  const run = async (i, body, ...args) => {
    await s.switchTo(handles[i]);
    return s.execute(body, ...args);
  };
  const listenIn = async (i) => {
    await run(i, RECORDER);
    const r = await shellFn(s, 'event.listen', { event: EVENT });
    if (!r.ok) throw new Error(`event.listen: ${r.error}`);
  };
  await listenIn(0);
  const opened = fake.trading.open;
  const started = await command(s, 'trading_ws_start', { engineUrl: fake.engineUrl });
  if (!started.ok) throw new Error(`trading_ws_start: ${started.error}`);
  await waitFor('the trading socket', () => fake.trading.open > opened, { timeout: 20000 });
  const socket = [...fake.trading.sockets].at(-1);
  return {
    pid: app.app.pid,
    windows: () => handles.length,
    run,
    send: (text) => socket.send(text),
    // The TCP stream under the WebSocket, which the peer's frames are written to.
    input: socket._socket,
    ready: () => socket.bufferedAmount < (1 << 20),
    async grow() {
      for (const label of ['panel-a', 'panel-b']) {
        await s.switchTo(main);
        handles.push(await openWindow(s, label, { width: 640, height: 420 }));
        await listenIn(handles.length - 1);
      }
      await s.switchTo(main);
    },
    async stop() {
      await command(s, 'trading_ws_stop', {}).catch(() => {});
      await app.stop();
    },
  };
}

// The bare program with `windows` windows, fed on its standard input.
async function bareTarget(windows) {
  const bare = await startBare(BARE, [String(windows)]);
  for (let i = 0; i < windows; i++) await bare.run(i, RECORDER);
  return { ...bare, windows: () => windows };
}

let runId = 0;
// One run per rate; rows for the table and the figures for the floor comparison.
async function measure(name, target, rows, figures) {
  const n = target.windows();
  for (const rate of RATES) {
    runId += 1;
    const run = runId;
    for (let i = 0; i < n; i++) await target.run(i, ARM(run));
    const cpu0 = cpuByName(target.pid);
    const t0 = Date.now();
    const flood = await paced({
      rate,
      seconds: SECONDS,
      ready: target.ready,
      corked: target.input,
      send: (seq) => target.send(JSON.stringify({ type: 'bench', run, seq, sent: Date.now() })),
    });
    // Let what is queued arrive (bounded), then read each window.
    const drainEnd = Date.now() + 20000;
    for (;;) {
      const ns = [];
      for (let i = 0; i < n; i++) ns.push(await target.run(i, COUNT));
      if (ns.every((x) => x >= flood.sent) || Date.now() > drainEnd) break;
      await sleep(200);
    }
    // Over the flood and its drain: the work each frame cost, wherever it queued.
    const cpu1 = cpuByName(target.pid);
    const seconds = (Date.now() - t0) / 1000;
    const rates = [];
    for (let i = 0; i < n; i++) {
      const r = await target.run(i, SUMMARY);
      const perSecond = r.span > 0 ? r.n / r.span : NaN;
      rates.push(perSecond);
      rows.push([
        name,
        `${n} win / ${i === 0 ? 'first' : `#${i + 1}`}`,
        rate === Infinity ? 'max' : rate,
        fmt(flood.sent / flood.seconds),
        `${r.n}/${flood.sent}`,
        fmt(perSecond),
        fmt(r.batches > 0 ? r.n / r.batches : NaN, 1),
        fmt(r.lat.p50), fmt(r.lat.p99), fmt(r.lat.max),
        i === 0 ? cpuShare(cpu0, cpu1, seconds) : '',
      ]);
    }
    figures[`${n}:${rate}`] = { cpu: cpuTotal(cpu0, cpu1), perWindow: Math.min(...rates) };
    await sleep(500);
  }
}

const rows = [];
const results = [];
const fake = await startFakeOms();
try {
  for (const program of PROGRAMS) {
    const figures = {};
    const target = await programTarget(program, fake);
    try {
      await measure(program, target, rows, figures);
      await target.grow();
      await sleep(1000);
      await measure(program, target, rows, figures);
    } finally {
      await target.stop();
    }
    results.push({ name: program, figures });
  }
  if (BARE) {
    const figures = {};
    for (const windows of [1, 3]) {
      const target = await bareTarget(windows);
      try {
        await measure('bare WebKitGTK', target, rows, figures);
      } finally {
        await target.stop();
      }
    }
    results.push({ name: 'bare WebKitGTK', figures });
  }
} finally {
  await fake.stop();
}

console.log(`\nengine-trading stream, ${SECONDS} s per run (latency: frame sent -> page listener, ms)`);
table(['program', 'window', 'target/s', 'sent/s', 'received', 'events/s', 'events/batch', 'p50', 'p99', 'max', 'CPU, % of a core (flood + drain)'], rows);

const floor = results.find((r) => r.name === 'bare WebKitGTK');
console.log('\nbeside the floor (CPU: program and web processes over flood and drain, node left out)');
const summary = results.map(({ name, figures: f }) => {
  const ratio = (a, b) => (floor && b > 0 ? `${(a / b).toFixed(2)}×` : '-');
  const at = (key) => f[key] || { cpu: NaN, perWindow: NaN };
  const fl = (key) => (floor ? floor.figures[key] : { cpu: NaN, perWindow: NaN });
  return [
    name,
    `${at('1:5000').cpu.toFixed(2)} s`, ratio(at('1:5000').cpu, fl('1:5000').cpu),
    fmt(at('1:Infinity').perWindow), ratio(fl('1:Infinity').perWindow, at('1:Infinity').perWindow),
    fmt(at('3:Infinity').perWindow), ratio(fl('3:Infinity').perWindow, at('3:Infinity').perWindow),
  ];
});
table(['program', 'CPU at 5000/s, 1 win', '× floor', 'max events/s, 1 win', 'floor ÷', 'max per window, 3 win', 'floor ÷'], summary);
