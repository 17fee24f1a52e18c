// Benchmark (not a test): market data in the real program beside its floor, in one run.
// Market Watch (visible) is fed by the fake market-data feed over SYMBOLS symbols at each
// rate; the floor is a plain-DOM page in the bare GTK 3 + WebKitGTK program
// (qm-bench-bare-webkit) on the same feed socket with the same 200 ms flush, showing the
// same rows as a plain table. Then the same flood with Market Watch behind another tab,
// and the OMS event stream into the Markets board. Figures: frame gaps
// (requestAnimationFrame deltas), web-process CPU, tick sent -> price shown (a
// MutationObserver on the last-price cells), and whether every shown last price is the
// last one sent once the flood stops (printed, not asserted).
//   node market.mjs [SECONDS] [RATES] [SYMBOLS]   (through scripts/bench-market)
// RATES is a comma-separated list (default 100,5000); QM_BENCH_PROGRAMS (colon-separated)
// measures further builds of the program in the same run.
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { startFeed } from '../fakes/feed.mjs';
import { PROGRAM, startApp, waitFor } from '../lib/harness.mjs';
import { clickText, setStorage, signIn, waitForText } from '../lib/page.mjs';
import { PAGE_STATS, cpuByName, fmt, paced, pct, startBare, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 10);
const RATES = String(process.argv[3] || '100,5000').split(',').map(Number).filter((r) => r > 0);
const COUNT = Number(process.argv[4] || 1000);
const BARE = process.env.QM_BENCH_BARE;
const PROGRAMS = [PROGRAM, ...(process.env.QM_BENCH_PROGRAMS || '').split(':').filter(Boolean)];
const FLUSH_MS = 200;
const SYMBOLS = Array.from({ length: COUNT }, (_, i) => `S${String(i).padStart(4, '0')}`);
// Prices in hundredths, distinct per symbol and per tick, so a shown text names its tick.
const cents = (i, k) => 2000 + (i % 500) * 100 + k;
const text = (c) => (c / 100).toFixed(2);

const WIDGETS = {
  watch: { table: '.market-watch table', row: 'tr[data-row-id]', symbol: 'row-id', column: 'Last Price' },
  floor: { table: 'table.floor', row: 'tr[data-row-id]', symbol: 'row-id', column: 'Last Price' },
  board: { table: '.markets-board .mb-table', row: 'tr', symbol: 'first-cell', column: 'Last' },
};

// The floor: one plain table row per symbol, the feed's last trade per symbol kept as it
// arrives and written into the changed rows' cells at every flush, through kept formatters.
const FLOOR = `
  const [url, symbols, flushMs] = args;
  const labels = ['Market', 'Scrip', 'Buy Vol', 'Buy', 'Sell', 'Sell Vol', 'Last Price', 'Trade', 'Change',
    '%Change', 'Dir', 'Total Volume', 'Low', 'Average', 'High'];
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin:0;font:12px sans-serif';
  const wrap = document.createElement('div');
  wrap.style.cssText = 'height:100vh;overflow:auto';
  const table = document.createElement('table');
  table.className = 'floor';
  table.style.cssText = 'table-layout:fixed;border-collapse:collapse;width:100%';
  const head = table.createTHead().insertRow();
  for (const l of labels) { const th = document.createElement('th'); th.textContent = l; head.appendChild(th); }
  const body = table.createTBody();
  const cells = new Map();
  for (const s of symbols) {
    const tr = body.insertRow();
    tr.setAttribute('data-row-id', s);
    for (const l of labels) tr.insertCell().textContent = l === 'Scrip' ? s : l === 'Market' ? 'REG' : '—';
    cells.set(s, tr.children);
  }
  wrap.appendChild(table);
  document.body.appendChild(wrap);
  const price = new Intl.NumberFormat('en-PK', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const count = new Intl.NumberFormat('en-PK');
  const quotes = new Map();
  const changed = new Set();
  const ws = new WebSocket(url);
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.type !== 'trade') return;
    const q = quotes.get(m.symbol) || { vol: 0 };
    q.last = m.price_ticks / 10000;
    q.vol += m.qty;
    quotes.set(m.symbol, q);
    changed.add(m.symbol);
  };
  setInterval(() => {
    for (const s of changed) {
      const c = cells.get(s);
      const q = quotes.get(s);
      if (!c) continue;
      c[6].textContent = price.format(q.last);
      c[11].textContent = count.format(q.vol);
    }
    changed.clear();
  }, flushMs);
  window.__floorOpen = () => ws.readyState === 1;
  return true;`;

// Installs the recorders: rAF gaps, and per widget the first time each (symbol, last
// price) text appeared.
const INSTALL = `
  const widgets = args[0];
  window.__mb?.stop();
  const mb = { gaps: [], seen: {}, on: true, observers: [] };
  let prev = 0;
  const frame = (t) => {
    if (!mb.on) return;
    if (prev) mb.gaps.push(t - prev);
    prev = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  for (const [name, w] of Object.entries(widgets)) {
    mb.seen[name] = new Map();
    const table = document.querySelector(w.table);
    if (!table) continue;
    const col = [...table.querySelectorAll('thead th')].findIndex((th) => th.textContent.trim() === w.column);
    const symbolOf = (tr) => (w.symbol === 'row-id' ? tr.getAttribute('data-row-id') : tr.children[0]?.textContent);
    const body = table.querySelector('tbody');
    const obs = new MutationObserver((records) => {
      const now = Date.now();
      const seen = mb.seen[name];
      const rows = new Set();
      for (const r of records) {
        const node = r.target.nodeType === 1 ? r.target : r.target.parentElement;
        const tr = node && node.closest('tr');
        if (tr) rows.add(tr);
        for (const added of r.addedNodes) if (added.nodeType === 1 && added.matches('tr')) rows.add(added);
      }
      for (const tr of rows) {
        const cell = tr.children[col];
        if (!cell) continue;
        const key = symbolOf(tr) + '|' + cell.textContent;
        if (!seen.has(key)) seen.set(key, now);
      }
    });
    obs.observe(body, { subtree: true, childList: true, characterData: true });
    mb.observers.push(obs);
  }
  mb.stop = () => { mb.on = false; for (const o of mb.observers) o.disconnect(); };
  window.__mb = mb;
  return true;`;

const COLLECT = `${PAGE_STATS}
  const mb = window.__mb;
  mb.stop();
  return { gaps: stats(mb.gaps), seen: Object.fromEntries(Object.entries(mb.seen).map(([k, m]) => [k, [...m.entries()]])) };`;

// The last-price text of every row the widget shows now.
const SHOWN = `
  const w = args[0];
  const table = document.querySelector(w.table);
  if (!table) return null;
  const col = [...table.querySelectorAll('thead th')].findIndex((th) => th.textContent.trim() === w.column);
  return [...table.querySelectorAll('tbody ' + w.row)].map((tr) =>
    [w.symbol === 'row-id' ? tr.getAttribute('data-row-id') : tr.children[0]?.textContent, tr.children[col]?.textContent]);`;

const VISIBLE = `
  const el = document.querySelector(args[0]);
  if (!el) return false;
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && el.checkVisibility?.() !== false;`;

// CPU share (percent of one core) of the web processes in the tree under `pid`.
const webCpu = (before, after, seconds) => {
  let total = 0;
  for (const [k, v] of Object.entries(after)) if (k.startsWith('WebKitWeb')) total += v - (before[k] || 0);
  return (total / seconds) * 100;
};

// The bare program with one window of the given size.
async function startFloor(width, height) {
  if (!BARE) throw new Error('QM_BENCH_BARE is not set: run through scripts/bench-market');
  const bare = await startBare(BARE, ['1', String(width), String(height)]);
  return { pid: bare.pid, run: (body, ...args) => bare.run(0, body, ...args), stop: bare.stop };
}

const fake = await startFakeOms();
const feed = await startFeed();
const counters = { feed: new Array(COUNT).fill(0), oms: new Array(COUNT).fill(0) };
const sources = {
  feed: (i) => {
    const k = ++counters.feed[i];
    feed.send({ type: 'trade', symbol: SYMBOLS[i], price_ticks: cents(i, k) * 100, qty: 1, ts: Date.now() });
    return text(cents(i, k));
  },
  oms: (i) => {
    const k = ++counters.oms[i];
    fake.sse.send({ type: 'FEED', data: { symbol: SYMBOLS[i], ltp: text(cents(i, k)), Volume: k } });
    return text(cents(i, k));
  },
};
const results = [];
let floor = null;

// One flood from the given sources; every target reads the widget its source moves.
async function phase({ program, name, rate, targets }) {
  const sent = Object.fromEntries(targets.map((t) => [t.label, { at: new Map(), last: new Map() }]));
  for (const t of targets) await t.run(INSTALL, { [t.widget]: WIDGETS[t.widget] });
  const cpu0 = targets.map((t) => cpuByName(t.pid));
  const t0 = Date.now();
  const used = [...new Set(targets.map((t) => t.source))];
  const flood = await paced({
    rate,
    seconds: SECONDS,
    send: (n) => {
      const i = n % COUNT;
      for (const src of used) {
        const shown = sources[src](i);
        const now = Date.now();
        for (const t of targets.filter((x) => x.source === src)) {
          sent[t.label].at.set(`${SYMBOLS[i]}|${shown}`, now);
          sent[t.label].last.set(SYMBOLS[i], shown);
        }
      }
    },
  });
  // Let the last flush land, then read what is shown.
  await sleep(2000);
  const seconds = (Date.now() - t0) / 1000;
  for (const [j, t] of targets.entries()) {
    const cpu = webCpu(cpu0[j], cpuByName(t.pid), seconds);
    const got = await t.run(COLLECT);
    const lat = [];
    for (const [key, at] of got.seen[t.widget] || []) {
      const when = sent[t.label].at.get(key);
      if (when !== undefined) lat.push(at - when);
    }
    lat.sort((a, b) => a - b);
    const shown = (await t.run(SHOWN, WIDGETS[t.widget])) || [];
    const moved = shown.filter(([sym]) => sent[t.label].last.has(sym));
    const wrong = moved.filter(([sym, txt]) => sent[t.label].last.get(sym) !== txt);
    results.push({
      program, phase: name, rate, label: t.label, visible: await t.run(VISIBLE, WIDGETS[t.widget].table),
      sent: flood.sent / flood.seconds, gaps: got.gaps, lat, ticks: sent[t.label].at.size, moved: moved.length, wrong, cpu,
    });
  }
  await sleep(1000);
}

try {
  for (const [p, program] of PROGRAMS.entries()) {
    const tag = PROGRAMS.length > 1 ? `#${p + 1}` : '';
    const app = await startApp({ mode: 'attach', program });
    try {
      const s = app.session;
      // The snapshot holds the last price the stream sent, as a real OMS's does: the board
      // refreshes from it every 3 s, and a refresh asked after the last tick rightly wins.
      fake.answer('GET', '/api/oms/market', () => ({
        body: {
          symbols: SYMBOLS.map((symbol) => ({ symbol, companyName: symbol, sector: 'Bench', marketCode: 'REG', isTradeable: true })),
          ticks: SYMBOLS.map((symbol, i) => ({
            symbol, lastPrice: cents(i, counters.oms[i]) / 100, change: 0, changePercent: 0, totalVolume: counters.oms[i], state: 'OPN',
          })),
          topMovers: [],
        },
      }));
      await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
      const opened = feed.open;
      await signIn(s, fake);
      await waitFor('the feed socket', () => feed.open > opened, { timeout: 20000 });
      await waitForText(s, '.market-watch .market-watch-hint', 'Live MDGW');
      if (!floor) {
        const size = await s.execute('return [window.innerWidth, window.innerHeight];');
        floor = await startFloor(size[0], size[1]);
        const before = feed.open;
        await floor.run(FLOOR, feed.url, SYMBOLS, FLUSH_MS);
        await waitFor('the floor socket', () => feed.open > before, { timeout: 20000 });
      }
      // Every symbol gets a quote before the flood.
      SYMBOLS.forEach((_, i) => sources.feed(i));
      await waitFor('all symbols in Market Watch', () => s.execute(`
        const m = / of ([^a-z]+) scrips/.exec(document.querySelector('.market-watch .market-watch-hint')?.textContent ?? '');
        return m !== null && Number(m[1].replace(/[^0-9]/g, '')) >= ${COUNT};`), { timeout: 60000 }).catch(async (error) => {
        const hint = await s.execute("return document.querySelector('.market-watch .market-watch-hint')?.textContent ?? 'no hint';");
        throw new Error(`${error.message} (program ${program}; hint: ${hint})`);
      });
      await sleep(1000);

      const watch = { label: `Market Watch${tag}`, widget: 'watch', source: 'feed', pid: app.app.pid, run: (b, ...a) => s.execute(b, ...a) };
      const floorTarget = { label: 'floor', widget: 'floor', source: 'feed', pid: floor.pid, run: floor.run };
      for (const rate of RATES) await phase({ program: tag, name: 'feed', rate, targets: [watch, floorTarget] });

      // Market Watch behind another tab: the Markets board opens in front of it.
      await clickText(s, '.qm-view-menu button', 'View');
      await clickText(s, '.qm-menu-item', 'Markets');
      // The board's own phase needs its snapshot and the event stream; without them only
      // the hidden Market Watch is measured.
      const boardLive = await waitForText(s, '.markets-board .mb-count', `${COUNT} symbols loaded`, { timeout: 30000 })
        .then(() => waitFor('the event stream', () => fake.sse.open > 0, { timeout: 20000 }))
        .then(() => true, async (error) => {
          const count = await s.execute("return document.querySelector('.markets-board .mb-count')?.textContent ?? 'no board';");
          console.error(`Markets board not live (${error.message}; board: ${count}): skipping its phase`);
          return false;
        });
      const top = Math.max(...RATES);
      await phase({ program: tag, name: 'feed, watch behind a tab', rate: top, targets: [watch, floorTarget] });
      const board = { label: `Markets board${tag}`, widget: 'board', source: 'oms', pid: app.app.pid, run: watch.run };
      if (boardLive) await phase({ program: tag, name: 'OMS stream', rate: top, targets: [board] });
    } finally {
      await app.stop();
    }
  }
} finally {
  await floor?.stop();
  await fake.stop();
  await feed.stop();
}

const load = (await import('node:os')).loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`\n${COUNT} symbols, ${SECONDS} s per phase, flush ${FLUSH_MS} ms (times in ms); load average ${load}`);
if (PROGRAMS.length > 1) PROGRAMS.forEach((p, i) => console.log(`#${i + 1} = ${p}`));
table(
  ['phase', 'ticks/s', 'view', 'sent/s', 'frame gap p95', 'p99', 'max', 'web CPU %', 'tick->shown p50', 'p95', 'p99', 'ticks shown', 'last price ok'],
  results.map((r) => [
    r.phase, fmt(r.rate), `${r.label}${r.visible ? '' : ' (hidden)'}`, fmt(r.sent), fmt(r.gaps.p95, 1), fmt(r.gaps.p99, 1), fmt(r.gaps.max, 1),
    fmt(r.cpu), fmt(pct(r.lat, 50)), fmt(pct(r.lat, 95)), fmt(pct(r.lat, 99)), `${r.lat.length}/${r.ticks}`,
    r.moved === 0 ? 'n/a' : `${r.moved - r.wrong.length}/${r.moved}`,
  ]),
);
// Beside the floor measured in the same flood.
console.log('\nbeside the floor (same flood, same run)');
const rows = [];
for (const r of results.filter((x) => x.label !== 'floor' && x.phase.startsWith('feed'))) {
  const f = results.find((x) => x.label === 'floor' && x.phase === r.phase && x.rate === r.rate && x.program === r.program);
  if (!f) continue;
  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : '-');
  rows.push([r.phase, fmt(r.rate), r.label, `${fmt(r.gaps.p95, 1)} / ${fmt(f.gaps.p95, 1)}`, ratio(r.gaps.p95, f.gaps.p95),
    `${fmt(r.cpu)} / ${fmt(f.cpu)}`, ratio(r.cpu, f.cpu), `${fmt(pct(r.lat, 95))} (aim ≤ ${FLUSH_MS + 150})`]);
}
table(['phase', 'ticks/s', 'view', 'frame gap p95 view / floor', '×', 'web CPU % view / floor', '×', 'tick->shown p95'], rows);
for (const r of results) {
  if (r.wrong.length) console.log(`${r.phase} ${r.rate}/s ${r.label}: stale rows, e.g. ${r.wrong.slice(0, 3).map(([s, t]) => `${s}=${t}`).join(', ')}`);
}
