// Benchmark (not a test): a trading WebSocket that sends as fast as its socket takes, for
// as long as asked, into the windowed program whose page counts and parses every frame.
// Prints the resident memory of the program and of its web process over time, the frames
// sent and taken by the page, and whether every frame arrived once and in order.
//   node streams_flood.mjs [SECONDS]   (through scripts/bench-streams-flood)
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { command, shellFn, startApp, waitFor } from '../lib/harness.mjs';
import { descendants, fmt, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 60);
const SAMPLE_MS = 5000;
const EVENT = 'engine-trading';

const COUNTER = `
  window.__flood = { n: 0, gaps: 0, next: 0 };
  window.__QM_IPC__.observe((name, payload) => {
    if (name !== '${EVENT}') return;
    const m = JSON.parse(payload);
    if (m.type !== 'order') return;
    const f = window.__flood;
    if (m.seq !== f.next) f.gaps += 1;
    f.next = m.seq + 1;
    f.n += 1;
  });
  return true;`;

function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

function webRssMb(root) {
  let total = 0;
  for (const pid of descendants(root).slice(1)) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces')) total += rssMb(pid);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

const fake = await startFakeOms();
const app = await startApp({ mode: 'attach' });
const s = app.session;
try {
  await s.execute(COUNTER);
  const listened = await shellFn(s, 'event.listen', { event: EVENT });
  if (!listened.ok) throw new Error(`event.listen: ${listened.error}`);
  const started = await command(s, 'trading_ws_start', { engineUrl: fake.engineUrl });
  if (!started.ok) throw new Error(`trading_ws_start: ${started.error}`);
  await waitFor('the trading socket', () => fake.trading.open > 0, { timeout: 20000 });
  const socket = [...fake.trading.sockets].at(-1);
  const pad = 'x'.repeat(120);

  const pid = app.app.pid;
  const rows = [];
  let sent = 0;
  let peak = 0;
  const t0 = Date.now();
  let nextSample = t0;
  while (Date.now() - t0 < SECONDS * 1000) {
    // As fast as the socket takes: node holds at most 1 MiB of its own.
    while (socket.bufferedAmount < (1 << 20)) {
      socket.send(`{"type":"order","seq":${sent},"side":"buy","qty":100,"px":1234500,"pad":"${pad}"}`);
      sent += 1;
    }
    if (Date.now() >= nextSample) {
      nextSample += SAMPLE_MS;
      const program = rssMb(pid);
      peak = Math.max(peak, program);
      const taken = await s.execute('return window.__flood.n;');
      rows.push([fmt((Date.now() - t0) / 1000), fmt(program, 1), fmt(webRssMb(pid), 1), sent, taken]);
    }
    await new Promise((r) => setImmediate(r));
  }
  await waitFor('every frame in the page', async () => (await s.execute('return window.__flood.n;')) >= sent, {
    timeout: 120000,
    interval: 200,
  });
  const end = await s.execute('return window.__flood;');
  table(['s', 'program MB', 'web MB', 'sent', 'page took'], rows);
  console.log(`\nframes sent ${sent}, taken ${end.n}, out of order ${end.gaps}; program peak ${fmt(peak, 1)} MB`);
  await command(s, 'trading_ws_stop', {});
} finally {
  await app.stop();
  await fake.stop();
}
