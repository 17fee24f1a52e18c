// Benchmark (not a test): 5,000 ticks a second over 1,000 symbols, on the market-data feed
// (Market Watch) and on the OMS event stream (the Markets board), in the real program.
// Figures: frame gaps (requestAnimationFrame deltas), tick sent -> price shown (a
// MutationObserver on the last-price cells), renders per second of each widget, and
// whether every shown last price is the last one sent once the flood stops.
//   node market.mjs [SECONDS] [RATE] [SYMBOLS]   (through scripts/bench-market)
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from '../fakes/oms.mjs';
import { startFeed } from '../fakes/feed.mjs';
import { startApp, waitFor } from '../lib/harness.mjs';
import { clickText, setStorage, signIn, waitForText } from '../lib/page.mjs';
import { PAGE_STATS, cpuByName, cpuShare, fmt, paced, pct, table } from './common.mjs';

const SECONDS = Number(process.argv[2] || 10);
const RATE = Number(process.argv[3] || 5000);
const COUNT = Number(process.argv[4] || 1000);
const SYMBOLS = Array.from({ length: COUNT }, (_, i) => `S${String(i).padStart(4, '0')}`);
// Prices in hundredths, distinct per symbol and per tick, so a shown text names its tick.
const cents = (i, k) => 2000 + (i % 500) * 100 + k;
const text = (c) => (c / 100).toFixed(2);

const WIDGETS = {
  watch: { table: '.market-watch table', row: 'tr[data-row-id]', symbol: 'row-id', column: 'Last Price' },
  board: { table: '.markets-board .mb-table', row: 'tr', symbol: 'first-cell', column: 'Last' },
};

// Installs the recorders: rAF gaps, and per widget the commits and the first time each
// (symbol, last price) text appeared.
const INSTALL = `
  const widgets = args[0];
  window.__mb?.stop();
  const mb = { gaps: [], seen: {}, commits: {}, on: true, observers: [] };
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
    mb.commits[name] = 0;
    const table = document.querySelector(w.table);
    if (!table) continue;
    const col = [...table.querySelectorAll('thead th')].findIndex((th) => th.textContent.trim() === w.column);
    const symbolOf = (tr) => (w.symbol === 'row-id' ? tr.getAttribute('data-row-id') : tr.children[0]?.textContent);
    const body = table.querySelector('tbody');
    const obs = new MutationObserver((records) => {
      const now = Date.now();
      mb.commits[name] += 1;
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
  return { gaps: stats(mb.gaps), commits: mb.commits,
    seen: Object.fromEntries(Object.entries(mb.seen).map(([k, m]) => [k, [...m.entries()]])) };`;

// The last-price text of every row the widget shows now.
const SHOWN = `
  const w = args[0];
  const table = document.querySelector(w.table);
  if (!table) return null;
  const col = [...table.querySelectorAll('thead th')].findIndex((th) => th.textContent.trim() === w.column);
  return [...table.querySelectorAll('tbody ' + w.row)].map((tr) =>
    [w.symbol === 'row-id' ? tr.getAttribute('data-row-id') : tr.children[0]?.textContent, tr.children[col]?.textContent]);`;

const fake = await startFakeOms();
const feed = await startFeed();
const app = await startApp({ mode: 'attach' });
const results = [];
try {
  const s = app.session;
  await fake.script({
    method: 'GET', path: '/api/oms/market', status: 200, times: -1,
    body: {
      symbols: SYMBOLS.map((symbol) => ({ symbol, companyName: symbol, sector: 'Bench', marketCode: 'REG', isTradeable: true })),
      ticks: SYMBOLS.map((symbol, i) => ({ symbol, lastPrice: cents(i, 0) / 100, change: 0, changePercent: 0, totalVolume: 0, state: 'OPN' })),
      topMovers: [],
    },
  });
  await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
  await signIn(s, fake);
  // A Market Watch that never opens its feed leaves only the OMS phase to measure.
  let watchLive = true;
  try {
    await waitFor('the feed socket', () => feed.open > 0, { timeout: 20000 });
    await waitForText(s, '.market-watch .market-watch-hint', 'Live MDGW');
    // Every symbol gets a row before the flood.
    SYMBOLS.forEach((symbol, i) => feed.send({ type: 'trade', symbol, price_ticks: cents(i, 0) * 100, qty: 1, ts: Date.now() }));
    await waitFor('all rows in Market Watch', () => s.execute(
      `return document.querySelectorAll('.market-watch tbody tr[data-row-id]').length >= ${COUNT};`), { timeout: 20000 });
  } catch (error) {
    watchLive = false;
    const body = await s.execute(`return document.querySelector('[data-component="marketWatch"]')?.innerHTML.slice(0, 120) ?? 'no panel';`);
    console.error(`Market Watch not live (${error.message}; feed attempts ${feed.state.attempts}; panel: ${body || 'empty'}): skipping the feed phases`);
  }

  await clickText(s, '.qm-view-menu button', 'View');
  await clickText(s, '.qm-menu-item', 'Markets');
  await waitForText(s, '.markets-board .mb-count', `${COUNT} symbols loaded`, { timeout: 20000 });
  await waitFor('the event stream', () => fake.sse.open > 0, { timeout: 20000 });
  const visible = await s.execute(`
    const seen = (sel) => { const el = document.querySelector(sel); if (!el) return false;
      const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
    return { watch: seen('.market-watch table'), board: seen('.markets-board .mb-table') };`);

  const counters = { watch: new Array(COUNT).fill(0), board: new Array(COUNT).fill(0) };
  const sources = {
    feed: (i, k) => feed.send({ type: 'trade', symbol: SYMBOLS[i], price_ticks: cents(i, k) * 100, qty: 1, ts: Date.now() }),
    oms: (i, k) => fake.sse.send({ type: 'FEED', data: { symbol: SYMBOLS[i], ltp: text(cents(i, k)), Volume: k } }),
  };
  const phases = [
    { name: 'feed', sources: ['feed'] },
    { name: 'OMS stream', sources: ['oms'] },
    { name: 'both', sources: ['feed', 'oms'] },
  ];
  for (const phase of phases.filter((p) => watchLive || !p.sources.includes('feed'))) {
    // Which widget each source moves, and the send time of every (symbol, text).
    const target = { feed: 'watch', oms: 'board' };
    const sentAt = { watch: new Map(), board: new Map() };
    const last = { watch: new Map(), board: new Map() };
    await s.execute(INSTALL, WIDGETS);
    const cpu0 = cpuByName(app.app.pid);
    const t0 = Date.now();
    const flood = await paced({
      rate: RATE,
      seconds: SECONDS,
      send: (n) => {
        const i = n % COUNT;
        for (const src of phase.sources) {
          const w = target[src];
          const k = ++counters[w][i];
          sources[src](i, k);
          const key = `${SYMBOLS[i]}|${text(cents(i, k))}`;
          sentAt[w].set(key, Date.now());
          last[w].set(SYMBOLS[i], text(cents(i, k)));
        }
      },
    });
    // Let the last flush land, then read what is shown.
    await sleep(2000);
    const cpu = cpuShare(cpu0, cpuByName(app.app.pid), (Date.now() - t0) / 1000);
    const got = await s.execute(COLLECT);
    for (const w of Object.keys(WIDGETS)) {
      const lat = [];
      for (const [key, at] of got.seen[w]) {
        const sent = sentAt[w].get(key);
        if (sent !== undefined) lat.push(at - sent);
      }
      lat.sort((a, b) => a - b);
      const shown = (await s.execute(SHOWN, WIDGETS[w])) || [];
      const moved = shown.filter(([sym]) => last[w].has(sym));
      const wrong = moved.filter(([sym, t]) => last[w].get(sym) !== t);
      results.push({
        phase: phase.name, widget: w, visible: visible[w], sent: flood.sent * phase.sources.length / flood.seconds,
        gaps: got.gaps, lat, shownTicks: lat.length, ticks: sentAt[w].size,
        renders: got.commits[w] / SECONDS, moved: moved.length, wrong, cpu,
      });
    }
    await sleep(1000);
  }
} finally {
  await app.stop();
  await fake.stop();
  await feed.stop();
}

console.log(`\n${RATE} ticks/s over ${COUNT} symbols per source, ${SECONDS} s per phase (times in ms)`);
table(
  ['phase', 'widget', 'ticks/s sent', 'frame gap p95', 'p99', 'max', 'tick->shown p50', 'p95', 'p99', 'ticks shown', 'renders/s', 'last price ok'],
  results.map((r) => [
    r.phase, `${r.widget}${r.visible ? '' : ' (hidden)'}`, fmt(r.sent), fmt(r.gaps.p95, 1), fmt(r.gaps.p99, 1), fmt(r.gaps.max, 1),
    fmt(pct(r.lat, 50)), fmt(pct(r.lat, 95)), fmt(pct(r.lat, 99)), `${r.shownTicks}/${r.ticks}`, fmt(r.renders, 1),
    r.moved === 0 ? 'n/a' : `${r.moved - r.wrong.length}/${r.moved}`,
  ]),
);
for (const r of results) {
  if (r.wrong.length) console.log(`${r.phase}/${r.widget}: stale rows, e.g. ${r.wrong.slice(0, 3).map(([s, t]) => `${s}=${t}`).join(', ')}`);
}
for (const r of results.filter((_, i) => i % 2 === 0)) console.log(`CPU during ${r.phase} (flood + 2 s): ${r.cpu}`);
