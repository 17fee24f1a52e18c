// Market data in the real program: Market Watch on the fake feed (filling, following,
// batching a burst, reconnecting after a drop), a picked row opening the order ticket,
// and the Markets board on the fake OMS with its event stream, paging and detail pane.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp, waitFor } from './lib/harness.mjs';
import {
  click, clickText, enterDesignMode, fill, openPanel, setStorage, signIn, tableRows, textOf, valueLabelled, inWindow, waitForGone, waitForSelector, waitForText, waitForWindowGone,
} from './lib/page.mjs';

const WATCH = '.market-watch';
const TICKET = '.order-window';

const watchRow = async (s, symbol) => (await tableRows(s, WATCH)).find((r) => r.id === symbol);

async function elementOf(s, selector) {
  await waitForSelector(s, selector);
  return s.find(selector);
}

describe('market data', () => {
  let fake;
  let feed;
  let app;
  let s;

  before(async () => {
    fake = await startFakeOms();
    feed = await startFeed();
    app = await startApp();
    s = app.session;
    await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
    await signIn(s, fake);
    await waitFor('the feed socket', () => feed.open > 0, { timeout: 20000 });
    await waitForText(s, `${WATCH} .market-watch-hint`, 'Live MDGW');
  });
  after(async () => {
    await app?.stop();
    await fake?.stop();
    await feed?.stop();
  });

  test('Market Watch fills from the feed and follows its trades', async () => {
    assert.match(await textOf(s, `${WATCH} table`), new RegExp(`Live feed connected · waiting for quotes… ${feed.url}`));
    feed.quote('OGDC', 88.3, 88.35, 3400, 2900);
    feed.quote('HBL', 98.45, 98.55, 2100, 1850);
    feed.quote('LUCK', 313.5, 314, 450, 380);
    feed.trade('OGDC', 88.32, 100);
    const rows = await waitFor('three rows', async () => {
      const list = await tableRows(s, WATCH);
      return list.length === 3 && list;
    });
    assert.deepEqual(rows.map((r) => r.id), ['HBL', 'LUCK', 'OGDC']);
    assert.match(rows[1].classes, /row-alt/);
    const ogdc = rows[2].cells;
    assert.deepEqual([ogdc.Market, ogdc.Scrip, ogdc.Buy, ogdc.Sell, ogdc['Last Price'], ogdc.Change, ogdc.Dir, ogdc['Total Volume']],
      ['REG', 'OGDC', '88.30', '88.35', '88.32', '0.00', '—', '100']);
    // A quote without trades shows its mid price as the last price.
    assert.equal(rows[0].cells['Last Price'], '98.50');

    feed.trade('OGDC', 88.52, 250);
    const moved = await waitFor('the second trade', async () => {
      const row = await watchRow(s, 'OGDC');
      return row?.cells['Last Price'] === '88.52' && row.cells;
    });
    assert.deepEqual([moved.Change, moved['%Change'], moved.Dir, moved.High, moved.Low, moved.Average, moved['Total Volume']],
      ['+0.20', '+0.23%', '▲', '88.52', '88.32', '88.42', '350']);
    await waitForText(s, `${WATCH} .market-watch-hint`, /Live MDGW · showing 3 of 3 scrips · All market/);
  });

  test('a picked row opens the order ticket with the suggested price', async () => {
    await click(s, `${WATCH} tr[data-row-id="LUCK"] td:nth-child(2)`);
    await waitForText(s, '.trading-toolbar-selection', 'LUCK');
    // The Trade link buys at the bid.
    await s.click(await elementOf(s, `${WATCH} tr[data-row-id="LUCK"] td.cell-trade-link`));
    // The ticket opens in a window of its own.
    await inWindow(s, 'order-ticket', async () => {
      await waitForText(s, `${TICKET} h2`, 'Buy — LUCK');
      assert.equal(await valueLabelled(s, TICKET, 'Price'), '313.5');
      await clickText(s, `${TICKET} button`, 'Cancel');
    });
    await waitForWindowGone(s, 'order-ticket');

    // The selection follows the feed: a new ask reaches the Sell ticket.
    feed.quote('LUCK', 313.75, 314.25, 500, 420);
    await waitFor('the new ask', async () => (await watchRow(s, 'LUCK'))?.cells.Sell === '314.25');
    await s.contextClick(await elementOf(s, `${WATCH} tr[data-row-id="LUCK"] td:nth-child(2)`));
    const items = await s.execute(`return [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((b) => b.textContent);`);
    assert.deepEqual(items, ['Buy', 'Sell', 'Short']);
    await clickText(s, '[role="menu"] [role="menuitem"]', 'Sell');
    await inWindow(s, 'order-ticket', async () => {
      await waitForText(s, `${TICKET} h2`, 'Sell — LUCK');
      assert.equal(await valueLabelled(s, TICKET, 'Price'), '314.25');
      await clickText(s, `${TICKET} button`, 'Cancel');
    });
    await waitForWindowGone(s, 'order-ticket');
  });

  test('a burst of trades is shown in a few batched renders, ending at the last price', async (t) => {
    // Counts the table's DOM commits: one observer callback per batch of changes.
    await s.execute(`
      window.__e2eCommits = 0;
      const body = document.querySelector(args[0] + ' table tbody');
      window.__e2eObserver?.disconnect();
      window.__e2eObserver = new MutationObserver(() => { window.__e2eCommits += 1; });
      window.__e2eObserver.observe(body, { subtree: true, childList: true, characterData: true, attributes: true });
      return true;`, WATCH);
    const count = 600;
    let price = 90;
    for (let n = 0; n < count; n++) {
      price = 90 + (n % 50) / 100 + n / 1000;
      feed.trade('HBL', price, 10);
      // Separate frames arriving one by one, each its own message event in the page.
      if (n % 3 === 0) await sleep(2);
    }
    const last = price.toFixed(2);
    await waitFor('the last price', async () => (await watchRow(s, 'HBL'))?.cells['Last Price'] === last, { timeout: 15000 });
    // Let a flush that is still due run before counting.
    await sleep(600);
    const commits = await s.execute('window.__e2eObserver.disconnect(); return window.__e2eCommits;');
    t.diagnostic(`${commits} table commits for ${count} messages`);
    assert.ok(commits > 0);
    assert.ok(commits <= count / 10, `${commits} table commits for ${count} messages`);
    assert.equal((await watchRow(s, 'HBL')).cells['Total Volume'], (count * 10).toLocaleString('en-US'));
  });

  test('after the feed drops it reconnects, keeping the rows it had', async () => {
    const before = { ...feed.state };
    feed.refuse(true);
    feed.drop();
    // Refused attempts: the hint shows the socket error while the last quotes stay.
    await waitForText(s, `${WATCH} .market-watch-hint`, `Feed socket error · ${feed.url}`, { timeout: 15000 });
    await waitFor('three refused attempts', () => feed.state.attempts - before.attempts >= 3, { timeout: 20000 });
    assert.equal((await watchRow(s, 'OGDC')).cells['Last Price'], '88.52');
    assert.equal(feed.state.accepted, before.accepted);

    feed.refuse(false);
    await waitFor('a new connection', () => feed.open > 0, { timeout: 30000 });
    await waitForText(s, `${WATCH} .market-watch-hint`, 'Live MDGW', { timeout: 10000 });
    feed.trade('OGDC', 88.6, 10);
    await waitFor('a trade on the new socket', async () => (await watchRow(s, 'OGDC'))?.cells['Last Price'] === '88.60');
    // One new connection: no second socket beside the first.
    assert.equal(feed.state.accepted, before.accepted + 1);
  });

  describe('the Markets board', () => {
    const symbols = Array.from({ length: 31 }, (_, i) => `SYM${String(i + 1).padStart(2, '0')}`);
    const snapshot = {
      symbols: symbols.map((symbol) => ({ symbol, companyName: `Company ${symbol}`, sector: 'Tests', marketCode: 'REG', isTradeable: true })),
      ticks: symbols.map((symbol, i) => ({ symbol, lastPrice: 10 + i, change: i % 2 ? -0.5 : 0.25, changePercent: 1, totalVolume: 1000 + i, state: 'OPN' })),
      topMovers: [],
    };
    const boardRows = () => s.execute(`
      return [...document.querySelectorAll('.markets-board .mb-table tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent));`);
    const pager = () => textOf(s, '.markets-board .mb-page');

    before(async () => {
      await fake.script({ method: 'GET', path: '/api/oms/market', status: 200, body: snapshot, times: -1 });
      await openPanel(s, 'Markets');
      await waitForText(s, '.markets-board .mb-count', '31 symbols loaded', { timeout: 15000 });
    });

    test('pages through the snapshot 15 rows at a time', async () => {
      assert.equal(await pager(), 'Page 1 of 3');
      let rows = await boardRows();
      assert.deepEqual([rows.length, rows[0][0], rows[14][0]], [15, 'SYM01', 'SYM15']);
      assert.deepEqual(rows[1], ['SYM02', 'REG', '11.00', '-0.50', '1.00%', '1,001', 'OPN']);
      await clickText(s, '.markets-board .mb-pager button', 'Next');
      await waitFor('page 2', async () => (await pager()) === 'Page 2 of 3');
      await clickText(s, '.markets-board .mb-pager button', 'Next');
      await clickText(s, '.markets-board .mb-pager button', 'Next');
      await waitFor('page 3', async () => (await pager()) === 'Page 3 of 3');
      rows = await boardRows();
      assert.deepEqual(rows.map((r) => r[0]), ['SYM31']);
      // Searching starts again at page 1.
      await fill(s, '.markets-board .mb-search', 'sym0');
      await waitFor('the search', async () => (await pager()) === 'Page 1 of 1');
      assert.deepEqual((await boardRows()).map((r) => r[0]), symbols.slice(0, 9));
      await fill(s, '.markets-board .mb-search', '');
      await waitFor('all rows again', async () => (await pager()) === 'Page 1 of 3');
      const asked = (await fake.requests('oms')).filter((r) => r.target.startsWith('/api/oms/market'));
      assert.equal(asked[0].target, '/api/oms/market?market=REG');
    });

    test('a picked row shows its detail, kept live by the OMS event stream', async () => {
      const detail = {
        quote: { companyName: 'Company SYM02', lastPrice: 11, netChange: -0.5, changePercent: -4.35, openPrice: 11.5, highPrice: 11.6, lowPrice: 10.9, previousClose: 11.5, averagePrice: 11.2, totalVolume: 1001 },
        mbo: {
          buyLevels: [{ price: 10.95, quantity: 500, orderCount: 3 }, { price: 10.9, quantity: 800, orderCount: 0 }],
          sellLevels: [{ price: 11.05, quantity: 400, orderCount: 2 }],
        },
        history: [{ date: '2026-09-01T00:00:00Z', close: 11.5, volume: 12000 }],
      };
      // Every detail request gets it (the depth panels ask for theirs too).
      await fake.script({ method: 'GET', path: '/api/oms/market/detail', status: 200, body: detail, times: -1 });
      await clickText(s, '.markets-board .mb-table tbody td', 'SYM02');
      await waitForText(s, '.markets-board .mb-detail-symbol', 'SYM02');
      const asked = (await fake.requests('oms')).filter((r) => r.target.includes('symbol=SYM02'));
      assert.deepEqual(asked.map((r) => r.target), ['/api/oms/market/detail?symbol=SYM02&market=REG']);
      const levels = await s.execute(`
        return ['bid', 'ask'].map((side) => [...document.querySelectorAll('.mb-levels-' + side + ' tbody tr')]
          .map((tr) => [...tr.children].map((td) => td.textContent)));`);
      assert.deepEqual(levels, [[['500', '10.95', '3'], ['800', '10.90', '']], [['400', '11.05', '2']]]);
      // The live tick's change percentage wins over the answer's.
      assert.equal(await textOf(s, '.markets-board .mb-detail-change'), '-0.50 (1.00%)');
      assert.match(await textOf(s, '.markets-board .mb-history'), /2026-09-0111\.5012,000/);

      // The board started the OMS event stream with the session; a tick there moves the row.
      await waitFor('the event stream', () => fake.sse.open > 0, { timeout: 15000 });
      assert.match(fake.sse.requests.at(-1).url, /^\/api\/ws\?symbols=\*$/);
      fake.sse.send({ type: 'FEED', data: { symbol: 'SYM02', ltp: '12.34', Volume: 5000 } });
      await waitFor('the live tick', async () => (await boardRows()).find((r) => r[0] === 'SYM02')?.[2] === '12.34');
      await waitForText(s, '.markets-board .mb-detail-last', '12.34');
      await waitForText(s, '.markets-board .feed-pill', 'Live');

      await clickText(s, '.markets-board .mb-detail button', 'Close detail');
      await waitForGone(s, '.markets-board .mb-detail');
    });
  });
});

describe('Market Watch in design mode', () => {
  let feed;
  let app;

  before(async () => {
    feed = await startFeed();
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    await feed?.stop();
  });

  test('shows the demo stocks moving and dials no feed, even one set in storage', async () => {
    const s = app.session;
    await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
    await enterDesignMode(s);
    await waitForText(s, `${WATCH} .market-watch-hint`, /^Demo quotes · showing 9 of 9 scrips · All market/);
    const lastPrices = async () => Object.fromEntries((await tableRows(s, WATCH)).map((r) => [r.id, r.cells['Last Price']]));
    const first = await lastPrices();
    assert.deepEqual(Object.keys(first), ['AGIL', 'AKBL', 'BATA', 'ENGRO', 'FFC', 'HBL', 'LUCK', 'OGDC', 'PSO']);
    assert.equal(first.OGDC, '88.32');
    await waitFor('a design move', async () => {
      const now = await lastPrices();
      return Object.keys(first).some((symbol) => now[symbol] !== first[symbol]);
    }, { timeout: 10000 });
    assert.doesNotMatch(await textOf(s, WATCH), /Feed socket error/);
    assert.deepEqual([feed.state.attempts, feed.open], [0, 0]);
  });
});
