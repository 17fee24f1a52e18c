// The workspace as a trader sees it at a small and a large window size, signed in to the
// fake OMS with a live fake feed: no header or cell of Market Watch, the depth book or the
// logs is cut, the active tab is in view, and no two buttons of the toolbars overlap.
// Screenshots go to QM_E2E_SHOTS when it names a folder, to be looked at by eye.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { shellFn, startApp, waitFor } from './lib/harness.mjs';
import { click, clickText, setStorage, signIn, waitForSelector, waitForText } from './lib/page.mjs';

const SIZES = (process.env.QM_E2E_SIZES || '1024x700,1600x1000').split(',').map((t) => t.split('x').map(Number));
const SHOTS = process.env.QM_E2E_SHOTS;

// Wide figures on purpose: the widest prices and volumes a PSX board shows.
const QUOTES = [
  ['OGDC', 88.3, 88.35, 3400, 2900],
  ['HBL', 98.45, 98.55, 2100, 1850],
  ['LUCK', 1269.5, 1270.25, 12_345_678, 9_876_543],
  ['NESTLE', 7450.0, 7455.75, 120, 95],
  ['PSO', 313.5, 314, 450, 380],
];
const DETAIL = {
  companyName: 'Lucky Cement Limited',
  sector: 'Cement',
  lastPrice: 1269.5,
  bidPrice: 1269.5,
  askPrice: 1270.25,
  mbo: {
    buyLevels: Array.from({ length: 10 }, (_, i) => ({ price: 1269.5 - i * 0.5, quantity: 125_000 + i * 3_100, orderCount: 12 - i, flag: i % 3 ? '' : 'dc' })),
    sellLevels: Array.from({ length: 10 }, (_, i) => ({ price: 1270.25 + i * 0.5, quantity: 98_000 + i * 2_700, orderCount: 9 - (i % 9), flag: i % 4 ? '' : 'dc' })),
  },
};

// Every header label and cell of the tables inside the scope that is drawn narrower than
// its text, to the fraction of a pixel (whole-pixel scrollWidth and clientWidth miss an
// overflow below one, which still ends in an ellipsis): [scope, text, text width, room]
// lists. Hidden tables (behind another tab) are skipped.
function cutCells(s, scopes) {
  return s.execute(`
    const cut = [];
    const range = document.createRange();
    for (const scope of args[0]) {
      for (const el of document.querySelectorAll(scope + ' .terminal-th-label, ' + scope + ' .terminal-td-clip')) {
        if (el.clientWidth === 0) continue;
        range.selectNodeContents(el);
        const style = getComputedStyle(el);
        const drawn = range.getBoundingClientRect().width;
        const room = el.getBoundingClientRect().width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        if (drawn > room + 0.01 || el.scrollWidth > el.clientWidth) cut.push([scope, el.textContent, drawn, room]);
      }
    }
    return cut;`, scopes);
}

// Whether the visible table inside the scope scrolls sideways.
function scrollsSideways(s, scope) {
  return s.execute(`
    const wrap = [...document.querySelectorAll(args[0] + ' .terminal-table-wrap')].find((w) => w.clientWidth > 0);
    return wrap ? wrap.scrollWidth > wrap.clientWidth : null;`, scope);
}

// Buttons (and the other controls) of a bar: any two whose rectangles overlap, and any that
// sticks out of the bar or is squeezed to nothing.
function barProblems(s, bar, items) {
  return s.execute(`
    const bar = document.querySelector(args[0]);
    if (!bar) return ['no ' + args[0]];
    const box = bar.getBoundingClientRect();
    const els = [...bar.querySelectorAll(args[1])].filter((el) => el.getClientRects().length > 0);
    const name = (el) => (el.getAttribute('aria-label') || el.textContent || el.id || el.className).trim().slice(0, 40);
    const problems = [];
    const rects = els.map((el) => el.getBoundingClientRect());
    rects.forEach((r, i) => {
      if (r.width < 1 || r.height < 1) problems.push('squeezed: ' + name(els[i]));
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5)
        problems.push('outside the bar: ' + name(els[i]));
      for (let j = i + 1; j < rects.length; j++) {
        const q = rects[j];
        const overlap = Math.min(r.right, q.right) - Math.max(r.left, q.left) > 0.5 && Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top) > 0.5;
        if (overlap) problems.push('overlap: ' + name(els[i]) + ' / ' + name(els[j]));
      }
    });
    return problems;`, bar, items);
}

// The active tab of every visible group that is not inside its tab strip's visible part.
function activeTabsOutOfView(s) {
  return s.execute(`
    const out = [];
    for (const group of document.querySelectorAll('.workspace-host .dv-groupview')) {
      const tab = group.querySelector('.dv-tab.dv-active-tab');
      const strip = tab && (tab.closest('.dv-tabs-container') || tab.parentElement);
      if (!tab || !strip || strip.clientWidth === 0) continue;
      const t = tab.getBoundingClientRect();
      const c = strip.getBoundingClientRect();
      if (t.left < c.left - 0.5 || t.right > c.right + 0.5) out.push(tab.textContent.trim());
    }
    return out;`);
}

// Texts of the bars that are drawn cut, or shortened anywhere but after a whole word.
function badlyShortened(s) {
  return s.execute(`
    const bad = [];
    for (const el of document.querySelectorAll('.qm-toolbar .qm-fit, .qm-ticker > *, .qm-footer .qm-foot-item')) {
      if (el.getClientRects().length === 0 || el.children.length > 1) continue;
      if (el.scrollWidth > el.clientWidth + 0.5 && getComputedStyle(el).overflow !== 'visible') bad.push('cut: ' + el.textContent);
      const short = el.getAttribute('data-short');
      if (short === null) continue;
      const full = el.textContent;
      const head = short.replace(/…$/, '');
      const next = full.charAt(head.length);
      if (!short.endsWith('…') || !full.startsWith(head) || !/[\\s\\p{P}]/u.test(next)) bad.push('mid-word: ' + short);
    }
    return bad;`);
}

// Brings a panel to the front the way a trader does from the trading toolbar, so a tab
// that sits in its group's overflow is reached too.
const TOOLBAR_LABEL = {
  'Market Depth By Order': 'Market Depth By Order',
  'Market Depth By Price': 'Market Depth By Price',
  'Trade Log': 'Trade Log',
  'Outstanding Log': 'Outstanding Logs',
  'Activity Log': 'Activity Log',
};

async function showTab(s, title) {
  const label = TOOLBAR_LABEL[title];
  if (label) await click(s, `.trading-toolbar button[aria-label="${label}"]`);
  else await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', title);
  await waitFor(`${title} active`, () => s.execute(`
    return [...document.querySelectorAll('.workspace-host .dv-tab.dv-active-tab .workspace-tab-title')].some((t) => t.textContent === args[0]);`, title));
  await sleep(150);
}

async function resize(s, width, height) {
  const set = await shellFn(s, 'window.set_size', { width, height, logical: true }, 'main');
  assert.equal(set.ok, true, set.error);
  await waitFor(`the page at ${width}×${height}`, () => s.execute(
    'return Math.abs(window.innerWidth - args[0]) <= 1 && Math.abs(window.innerHeight - args[1]) <= 1;', width, height), { timeout: 10000 });
  // Layout follows the resize observers on the next frames.
  await sleep(400);
}

async function shoot(s, name) {
  if (!SHOTS) return;
  writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(await s.screenshot(), 'base64'));
}

describe('the workspace fits the window', () => {
  let fake;
  let feed;
  let app;
  let s;

  before(async () => {
    fake = await startFakeOms();
    feed = await startFeed();
    await fake.script({ method: 'GET', path: '/api/oms/market/detail', status: 200, body: DETAIL, times: -1 });
    app = await startApp();
    s = app.session;
    await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
    await signIn(s, fake);
    await waitFor('the feed socket', () => feed.open > 0, { timeout: 20000 });
    for (const [symbol, bid, ask, bidQty, askQty] of QUOTES) {
      feed.quote(symbol, bid, ask, bidQty, askQty);
      feed.trade(symbol, symbol === 'LUCK' ? 1269.5 : bid, symbol === 'LUCK' ? 12_345_678 : 1_000);
    }
    await waitForText(s, '.market-watch .market-watch-hint', /showing 5 of 5/, { timeout: 15000 });
    await click(s, '.market-watch tr[data-row-id="LUCK"] td:nth-child(2)');
    await waitForText(s, '.trading-toolbar-selection', 'LUCK');
  });
  after(async () => {
    await app?.stop();
    await fake?.stop();
    await feed?.stop();
  });

  test('the workspace draws in Inter, loaded from the bundle', async () => {
    const faces = await s.execute(`
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter').map((f) => f.weight + ' ' + f.status).sort();`);
    assert.deepEqual(faces, ['400 loaded', '600 loaded', '700 loaded']);
    const families = await s.execute(`
      const th = document.querySelector('.market-watch .terminal-th-label');
      const td = document.querySelector('.market-watch .terminal-td-clip');
      return [getComputedStyle(th).fontFamily, getComputedStyle(td).fontFamily];`);
    for (const family of families) assert.match(family, /^"?Inter"?(,|$)/, 'Inter comes first');
  });

  for (const [width, height] of SIZES) {
    test(`at ${width}×${height}`, async () => {
      await resize(s, width, height);
      await showTab(s, 'Market Depth By Order');
      await waitForText(s, '.depth-board', '1,269.50', { timeout: 15000 });
      await shoot(s, `fit-${width}x${height}-watch`);

      assert.deepEqual(await cutCells(s, ['.market-watch', '.depth-board']), [], 'Market Watch and the depth book');
      // The default depth column fits its book from 1024 px up; below, it may scroll.
      const fits = width >= 1024;
      if (fits) assert.equal(await scrollsSideways(s, '.depth-board'), false, 'the depth book scrolls sideways');
      await showTab(s, 'Market Depth By Price');
      assert.deepEqual(await cutCells(s, ['.depth-board']), [], 'the depth book by price');
      if (fits) assert.equal(await scrollsSideways(s, '.depth-board'), false, 'the depth book by price scrolls sideways');

      for (const log of ['Trade Log', 'Outstanding Log', 'Activity Log']) {
        await showTab(s, log);
        assert.deepEqual(await cutCells(s, ['.workspace-host']), [], log);
        assert.deepEqual(await activeTabsOutOfView(s), [], `active tab in view with ${log}`);
      }
      await shoot(s, `fit-${width}x${height}-logs`);
      await showTab(s, 'Market Watch');

      assert.deepEqual(await barProblems(s, '.trading-toolbar', 'button, .trading-toolbar-selection'), [], 'trading toolbar');
      assert.deepEqual(await badlyShortened(s), [], 'bar texts');
      assert.deepEqual(await barProblems(s, '.qm-toolbar', 'button, input, .qm-tb-brand, .qm-ex-pill, .qm-mode-badge, #sim-banner, .qm-user-chip'), [], 'application toolbar');
    });
  }
});
