// Benchmark (not a test): the PMEX terminal in the real program with a long watch list
// streaming from the fake gateway at the 0.2 s interval and the order workbench open,
// first in tick-chart mode, then in depth mode; then the stream held down. Beside it, a
// floor: a plain-DOM page in the bare GTK 3 + WebKitGTK program (qm-bench-bare-webkit) on
// the same gateway stream (the terminal's own subscription, relayed from 127.0.0.1 by this
// script) with the same 200 ms flush, showing the same rows as a plain table. A second
// floor (another bare program on the same relayed stream) shows the same table and the
// active contract's bid and ask, and plays the fades the terminal must play: the quotes the
// terminal shows in sight (the toolbar's and the Market Watch rows not hidden) fade green
// up and red down over 0.52 s as a plain page would write it, one CSS animation per move.
// Figures: commits per second of the Market Watch and the workbench (MutationObserver
// callbacks), fades started per second (animationstart events), frame gaps
// (requestAnimationFrame deltas), web-process CPU, and gateway requests per second while
// the stream is down.
//   node pmex.mjs [SECONDS] [SYMBOLS]   (through scripts/bench-pmex)
// QM_BENCH_PROGRAMS (colon-separated) measures further builds of the program in the same run.
import http from 'node:http';
import { loadavg } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';

import WebSocket, { WebSocketServer } from 'ws';

import { signInPmex, startFakePmex } from '../fakes/pmex.mjs';
import { PROGRAM, startApp, waitFor } from '../lib/harness.mjs';
import { click, clickText, waitForSelector, waitForText } from '../lib/page.mjs';
import { PAGE_STATS, cpuByName, fmt, startBare, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 10);
const SYMBOLS = Number(process.argv[3] || 200);
const T = '[data-testid="pmex-terminal"]';
const BARE = process.env.QM_BENCH_BARE;
const PROGRAMS = [PROGRAM, ...(process.env.QM_BENCH_PROGRAMS || '').split(':').filter(Boolean)];
const FLUSH_MS = 200;
// How long the floors stream before anything is measured against them: a page's first
// seconds cost more (its code still compiling, its heap growing).
const FLOOR_WARM_MS = 20000;
// The fake gateway's session token and the origin it admits (its own address).
const SESSION_TOKEN = 'tok-7f3a.session';

// What both floors keep of the stream (after their table's `body`): the last message per
// symbol, the symbols changed since the last flush, and each symbol's row, made on its
// first message with its two quote cells wrapped by `make`.
const LATEST = `
  const rows = new Map();
  const quotes = new Map();
  const changed = new Set();
  const cellsOf = (s, make) => {
    let cells = rows.get(s);
    if (!cells) {
      const tr = body.insertRow();
      tr.insertCell().textContent = s;
      cells = [make(tr.insertCell()), make(tr.insertCell())];
      rows.set(s, cells);
    }
    return cells;
  };
  const ws = new WebSocket(url);
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (typeof m.symbol !== 'string') return;
    quotes.set(m.symbol, m);
    changed.add(m.symbol);
  };`;

// The floor: one plain row per contract, the stream's last bid and ask kept as they arrive
// and written into the changed rows' cells at every flush.
const FLOOR = `
  const [url, flushMs] = args;
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin:0;font:12px sans-serif';
  const wrap = document.createElement('div');
  wrap.style.cssText = 'height:100vh;overflow:auto;width:320px';
  const table = document.createElement('table');
  table.className = 'floor';
  const head = table.createTHead().insertRow();
  for (const l of ['Symbol', 'Bid', 'Ask']) { const th = document.createElement('th'); th.textContent = l; head.appendChild(th); }
  const body = table.createTBody();
  wrap.appendChild(table);
  document.body.appendChild(wrap);
${LATEST}
  setInterval(() => {
    for (const s of changed) {
      const cells = cellsOf(s, (td) => td);
      const q = quotes.get(s);
      cells[0].textContent = Number(q.bid).toFixed(4);
      cells[1].textContent = Number(q.ask).toFixed(4);
    }
    changed.clear();
  }, flushMs);
  window.__floorRows = () => rows.size;
  return true;`;

// The floor with fades: the plain floor's table and the active contract's bid and ask above
// it; every move of a quote in the flash set (the symbols whose prices the terminal shows
// in sight, and the toolbar's while it fades, set by __floorFlash) restarts a 0.52 s fade
// on its cell by switching it to the twin keyframes.
const FADE_FLOOR = `
  const [url, flushMs, active] = args;
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin:0;font:12px sans-serif';
  const style = document.createElement('style');
  const frames = (name, color) => '@keyframes ' + name + ' { from { background: ' + color + '; color: #070b0b; } to { background: transparent; } }';
  style.textContent = [
    '.up { animation: up 0.52s ease-out; } .up.again { animation-name: up2; }',
    '.down { animation: down 0.52s ease-out; } .down.again { animation-name: down2; }',
    frames('up', '#2bd59d'), frames('up2', '#2bd59d'), frames('down', '#ff586d'), frames('down2', '#ff586d'),
  ].join('\\n');
  document.head.appendChild(style);
  const quoteCell = (el) => ({ el, last: null, n: 0 });
  const bar = document.createElement('div');
  bar.style.cssText = 'display:flex;gap:10px;height:54px;align-items:center';
  const barCells = [0, 1].map(() => quoteCell(bar.appendChild(document.createElement('span'))));
  const wrap = document.createElement('div');
  wrap.style.cssText = 'height:calc(100vh - 54px);overflow:auto;width:320px';
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  for (const l of ['Symbol', 'Bid', 'Ask']) { const th = document.createElement('th'); th.textContent = l; head.appendChild(th); }
  const body = table.createTBody();
  wrap.appendChild(table);
  document.body.append(bar, wrap);
  let flashing = new Set();
  let barFades = false;
  const show = (cell, value, fade) => {
    const n = Number(value);
    cell.el.textContent = n.toFixed(4);
    if (fade && cell.last !== null && n !== cell.last) {
      cell.n += 1;
      cell.el.className = (n > cell.last ? 'up' : 'down') + (cell.n % 2 ? '' : ' again');
    }
    cell.last = n;
  };
${LATEST}
  setInterval(() => {
    for (const s of changed) {
      const cells = cellsOf(s, quoteCell);
      const q = quotes.get(s);
      const fade = flashing.has(s);
      show(cells[0], q.bid, fade);
      show(cells[1], q.ask, fade);
      if (s === active) {
        show(barCells[0], q.bid, barFades);
        show(barCells[1], q.ask, barFades);
      }
    }
    changed.clear();
  }, flushMs);
  window.__floorRows = () => rows.size;
  window.__floorFlash = (symbols, bar) => { flashing = new Set(symbols); barFades = bar; };
  return true;`;

// Relays the gateway's market stream, subscribed as the terminal is, to the floor pages:
// one upstream stream, every message sent on to every floor, so the floors see the same ticks.
async function startRelay(gatewayBase, subscription) {
  const origin = new URL(gatewayBase).origin;
  const upstreamUrl = `${origin.replace('http', 'ws')}/pmex/ws/market?interval=0.2`;
  const server = http.createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  const wss = new WebSocketServer({ server });
  let upstream = null;
  let closing = false;
  let paused = false;
  // The gateway's streams are dropped between programs: the relay dials again (not while
  // paused, so the stream-down phase counts the terminal's requests alone).
  const dial = () => {
    if (closing || paused || upstream || wss.clients.size === 0) return;
    const up = new WebSocket(upstreamUrl, ['pmex-session', SESSION_TOKEN], { headers: { Origin: origin } });
    upstream = up;
    up.on('open', () => up.send(subscription));
    up.on('message', (data) => {
      const text = data.toString();
      for (const down of wss.clients) if (down.readyState === 1) down.send(text);
    });
    up.on('error', () => {});
    up.on('close', () => {
      upstream = null;
      setTimeout(dial, 500);
    });
  };
  wss.on('connection', (down) => {
    down.on('error', () => {});
    dial();
  });
  const port = await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
  return {
    url: `ws://127.0.0.1:${port}/`,
    pause() {
      paused = true;
      upstream?.close();
    },
    resume() {
      paused = false;
      dial();
    },
    close() {
      closing = true;
      upstream?.terminate();
      for (const c of wss.clients) c.terminate();
      server.close();
    },
  };
}

// CPU share (percent of one core) of the web processes in the tree under `pid`.
const webCpu = (before, after, seconds) => {
  let total = 0;
  for (const [k, v] of Object.entries(after)) if (k.startsWith('WebKitWeb')) total += v - (before[k] || 0);
  return (total / seconds) * 100;
};

const FLOOR_GAPS = `
  window.__fg?.stop();
  const fg = { gaps: [], fades: 0, on: true };
  const fade = () => { fg.fades += 1; };
  document.addEventListener('animationstart', fade, true);
  let prev = 0;
  const frame = (t) => {
    if (!fg.on) return;
    if (prev) fg.gaps.push(t - prev);
    prev = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  fg.stop = () => { fg.on = false; document.removeEventListener('animationstart', fade, true); };
  window.__fg = fg;
  return true;`;

const FLOOR_COLLECT = `${PAGE_STATS}
  window.__fg.stop();
  return { gaps: stats(window.__fg.gaps), fades: window.__fg.fades, rows: window.__floorRows() };`;

const INSTALL = `
  window.__pb?.stop();
  const pb = { gaps: [], commits: { watch: 0, workbench: 0 }, fades: 0, on: true, observers: [] };
  const fade = () => { pb.fades += 1; };
  document.addEventListener('animationstart', fade, true);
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
  pb.stop = () => {
    pb.on = false;
    document.removeEventListener('animationstart', fade, true);
    for (const o of pb.observers) o.disconnect();
  };
  window.__pb = pb;
  return true;`;

const COLLECT = `${PAGE_STATS}
  const pb = window.__pb;
  pb.stop();
  return { gaps: stats(pb.gaps), commits: pb.commits, fades: pb.fades };`;

// What the terminal fades now: the Market Watch rows in sight and whether the toolbar's
// quotes play their fades (not when the fades are switched off).
const IN_SIGHT = `
  const rows = [...document.querySelectorAll('${T} .pmex-watch tr[data-symbol]:not([data-out-of-view])')];
  const q = document.querySelector('${T} .pmex-toolbar .pmex-quote');
  return { symbols: rows.map((r) => r.getAttribute('data-symbol')), bar: !!q && getComputedStyle(q).animationName !== 'none' };`;

// The terminal and both floors over the same seconds of the stream.
async function measure(s, pid, floors, seconds) {
  const sight = await s.execute(IN_SIGHT);
  await floors.fades.run('window.__floorFlash(args[0], args[1]); return true;', sight.symbols, sight.bar);
  await s.execute(INSTALL);
  for (const f of [floors.plain, floors.fades]) await f.run(FLOOR_GAPS);
  const pids = [pid, floors.plain.pid, floors.fades.pid];
  const cpu0 = pids.map(cpuByName);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const secs = (Date.now() - t0) / 1000;
  const cpu = pids.map((p, i) => webCpu(cpu0[i], cpuByName(p), secs));
  const app = await s.execute(COLLECT);
  const plain = await floors.plain.run(FLOOR_COLLECT);
  const fades = await floors.fades.run(FLOOR_COLLECT);
  return { ...app, secs, cpu: cpu[0], floor: { ...plain, cpu: cpu[1] }, fadeFloor: { ...fades, cpu: cpu[2] } };
}

const startFloor = async (size, body, ...args) => {
  const bare = await startBare(BARE, ['1', String(size[0]), String(size[1])]);
  const floor = { pid: bare.pid, run: (b, ...a) => bare.run(0, b, ...a), stop: bare.stop };
  await floor.run(body, ...args);
  return floor;
};

if (!BARE) throw new Error('QM_BENCH_BARE is not set: run through scripts/bench-pmex');
const gateway = await startFakePmex();
let relay = null;
const rows = [];
const beside = [];
const down = [];
try {
  for (const [p, program] of PROGRAMS.entries()) {
    const tag = PROGRAMS.length > 1 ? `#${p + 1} ` : '';
    const app = await startApp({ mode: 'attach', program });
    const s = app.session;
    let floors = null;
    try {
      await gateway.reset();
      await gateway.refuseStreams(false);
      relay?.resume();
      await fetch(`${gateway.baseUrl.replace('/pmex', '')}/__control/contracts`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ count: Math.max(0, SYMBOLS - 4) }),
      });
      await signInPmex(s, gateway);
      await waitFor('the long watch list', async () =>
        (await s.execute(`return document.querySelectorAll('${T} .pmex-watch tr[data-symbol]').length;`)) >= SYMBOLS, { timeout: 60000 });
      const want = Math.min(SYMBOLS, 200);
      let subscription = '';
      const subscribed = await waitFor('the long subscription', async () => {
        const last = (await gateway.streams()).subscriptions.at(-1);
        const n = last ? JSON.parse(last).symbols.length : 0;
        subscription = last;
        return n === want ? n : null;
      }, { timeout: 60000 });
      await waitForText(s, '[data-testid="pmex-stream-badge"]', 'STREAMING', { timeout: 30000 });
      await click(s, `${T} .pmex-watch tr[data-symbol] td`);
      // Floors of its own per program, started as its stream starts: floors that have run
      // for minutes cost less than fresh ones, so shared floors favoured the first program.
      relay ??= await startRelay(gateway.baseUrl, subscription);
      const size = await s.execute('return [window.innerWidth, window.innerHeight];');
      const active = await s.execute(`return document.querySelector('${T} [data-testid="pmex-active-contract"]').textContent;`);
      floors = { plain: await startFloor(size, FLOOR, relay.url, FLUSH_MS) };
      floors.fades = await startFloor(size, FADE_FLOOR, relay.url, FLUSH_MS, active);
      for (const f of [floors.plain, floors.fades]) {
        await waitFor('the floor rows', async () => (await f.run('return window.__floorRows();')) >= want, { timeout: 20000 });
      }
      await sleep(FLOOR_WARM_MS);

      await waitForSelector(s, '.pmex-workbench');
      // The last phase repeats depth mode with the price flashes switched off, to show their share.
      for (const [mode, flashes] of [['Tick Chart', true], ['Depth of Market', true], ['Depth of Market', false]]) {
        await clickText(s, '.pmex-modes button', new RegExp(mode));
        if (!flashes) {
          await s.execute(`const st = document.createElement('style');
            st.textContent = '.pmex-flash-up, .pmex-flash-down { animation: none !important; }';
            document.head.append(st); return true;`);
        }
        await sleep(1000);
        const m = await measure(s, app.app.pid, floors, SECONDS);
        const phase = `${tag}${flashes ? mode : `${mode}, no flashes`}`;
        const perSec = (n) => fmt(n / m.secs, 1);
        rows.push([
          phase, String(subscribed), fmt(m.commits.watch / SECONDS, 1), fmt(m.commits.workbench / SECONDS, 1), perSec(m.fades),
          fmt(m.gaps.p50, 1), fmt(m.gaps.p95, 1), fmt(m.gaps.p99, 1), fmt(m.gaps.max, 1), fmt(m.cpu),
        ]);
        for (const [name, f] of [['floor', m.floor], ['floor with fades', m.fadeFloor]]) {
          rows.push([
            `${tag}${name} (same seconds)`, String(f.rows), '-', '-', perSec(f.fades),
            fmt(f.gaps.p50, 1), fmt(f.gaps.p95, 1), fmt(f.gaps.p99, 1), fmt(f.gaps.max, 1), fmt(f.cpu),
          ]);
        }
        const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : '-');
        beside.push([phase, `${fmt(m.gaps.p95, 1)} / ${fmt(m.floor.gaps.p95, 1)}`, ratio(m.gaps.p95, m.floor.gaps.p95),
          `${fmt(m.cpu)} / ${fmt(m.floor.cpu)}`, ratio(m.cpu, m.floor.cpu),
          `${fmt(m.gaps.p95, 1)} / ${fmt(m.fadeFloor.gaps.p95, 1)}`, ratio(m.gaps.p95, m.fadeFloor.gaps.p95),
          `${fmt(m.cpu)} / ${fmt(m.fadeFloor.cpu)}`, ratio(m.cpu, m.fadeFloor.cpu)]);
      }

      // Stream down: refused at every restart; count what the terminal asks the gateway meanwhile.
      relay.pause();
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
      down.push({ tag, secs, total: log.length, by });
    } finally {
      for (const f of Object.values(floors || {})) await f.stop();
      await app.stop();
    }
  }
} finally {
  relay?.close();
  gateway.close();
}

const load = loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`PMEX terminal, ${SYMBOLS} contracts streaming at 0.2 s, ${SECONDS} s per phase, flush ${FLUSH_MS} ms; load average ${load}`);
if (PROGRAMS.length > 1) PROGRAMS.forEach((p, i) => console.log(`#${i + 1} = ${p}`));
table(['workbench mode', 'streamed', 'watch commits/s', 'workbench commits/s', 'fades/s', 'gap p50 ms', 'gap p95 ms', 'gap p99 ms', 'gap max ms', 'web CPU %'], rows);
console.log('\nbeside the floors (same stream, same seconds): "floor" plays no fades; "fade floor" fades the quotes the terminal fades');
table(['workbench mode', 'frame gap p95 terminal / floor', '×', 'web CPU % terminal / floor', '×',
  'gap p95 terminal / fade floor', '×', 'web CPU % terminal / fade floor', '×'], beside);
for (const d of down) {
  console.log(`\n${d.tag}Stream down for ${fmt(d.secs, 1)} s: ${fmt(d.total / d.secs, 1)} gateway requests/s`);
  table(['request', 'per second'], Object.entries(d.by).sort((a, b) => b[1] - a[1]).map(([k, v]) => [k, fmt(v / d.secs, 2)]));
}
