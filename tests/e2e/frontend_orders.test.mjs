// An order from the order ticket to the fake engine, and the trading blotter fed back by
// the engine's trading WebSocket, through the real program.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp, waitFor } from './lib/harness.mjs';
import {
  clickText, fillLabelled, inWindow, recordTexts, recordedTexts, setStorage, signIn, tableRows, textOf, valueLabelled,
  waitForText,
} from './lib/page.mjs';

const outstandingIds = async (s) => (await tableRows(s, '[data-component="outstandingLog"]')).map((r) => r.id);

const TICKET = '.order-window';
const PIN = 'zq-pin-77';

describe('orders through the engine', () => {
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
    await fake.script({ target: 'engine', method: 'GET', path: '/v1/trading-status', status: 200, body: { permission: true, tradable: true }, times: 1 });
    await signIn(s, fake);
    // The workspace starts the native trading stream, which reaches the fake engine.
    await waitFor('the trading stream', () => fake.trading.open > 0, { timeout: 20000 });
    fake.trading.send({ type: 'snapshot', orders: [], cursor: 100 });
    await waitForText(s, '.qm-footer', 'Blotter open');
    await waitFor('the feed socket', () => feed.open > 0, { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    await fake?.stop();
    await feed?.stop();
  });

  test('a buy from the ticket reaches the engine and shows in the blotter', async () => {
    feed.quote('OGDC', 88.3, 88.35, 3400, 2900);
    feed.trade('OGDC', 88.32, 100);
    // Market Watch picks the first row it shows; the toolbar then names it.
    await waitForText(s, '.trading-toolbar-selection', 'OGDC', { timeout: 15000 });
    await fake.script({ target: 'engine', method: 'POST', path: '/v1/orders', status: 201, body: { order_id: 4711 }, times: 1 });

    await clickText(s, '.trading-toolbar button', 'B');
    // The ticket opens in a window of its own.
    await inWindow(s, 'order-ticket', async () => {
      await waitForText(s, `${TICKET} h2`, 'Buy — OGDC');
      assert.equal(await valueLabelled(s, TICKET, 'Price'), '88.3');
      await fillLabelled(s, TICKET, 'Volume', '100');
      await fillLabelled(s, TICKET, 'Trading PIN', PIN);
      await clickText(s, `${TICKET} button`, 'Submit order');
      await waitForText(s, '.order-ticket-flash.ok', 'Buy limit order accepted for OGDC.');
    });

    const sent = (await fake.requests('engine')).filter((r) => r.method === 'POST' && r.target === '/v1/orders');
    assert.equal(sent.length, 1);
    const body = JSON.parse(sent[0].body);
    assert.deepEqual(
      { symbol: body.symbol, side: body.side, qty: body.qty, price_ticks: body.price_ticks, ord_type: body.ord_type, tif: body.tif, account_id: body.account_id },
      { symbol: 'OGDC', side: 'buy', qty: 100, price_ticks: 883000, ord_type: 'limit', tif: 'day', account_id: 'ACC-1' });
    // The PIN goes to the OMS only, never to the engine.
    assert.equal(sent[0].body.includes(PIN), false);
    assert.equal(sent.some((r) => r.headers.some(([, v]) => v.includes(PIN))), false);

    // The engine's order message comes back on the trading stream.
    await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', 'Outstanding Log');
    const row = await waitFor('the order in the blotter', async () =>
      (await tableRows(s, '[data-component="outstandingLog"]')).find((r) => r.id === '4711'));
    assert.deepEqual(row.cells, {
      'Order #': '4711', Symbol: 'OGDC', Side: 'BUY', Qty: '100', Price: '88.30', Filled: '0', Status: 'new',
    });
  });

  test('order messages for one order, as number and as text, update one row in place', async () => {
    await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', 'Outstanding Log');
    const order = { symbol: 'HBL', side: 'sell', qty: 50, price_ticks: 990000, filled: 0, state: 'new' };
    fake.trading.send({ type: 'order', order: { ...order, order_id: 17 }, cursor: 201 });
    fake.trading.send({ type: 'order', order: { ...order, order_id: '17', filled: 50, state: 'filled' }, cursor: 202 });
    const rows = await waitFor('the filled order', async () => {
      const list = await tableRows(s, '[data-component="outstandingLog"]');
      return list.some((r) => r.id === '17' && r.cells.Status === 'filled') && list;
    });
    assert.deepEqual(rows.map((r) => r.id), ['17', '4711']);
    assert.deepEqual([rows[0].cells.Side, rows[0].cells.Filled, rows[0].cells.Price], ['SELL', '50', '99.00']);
  });

  test('an engine error on the stream shows as a notice and the stream goes on', async () => {
    const upgrades = fake.trading.upgrades.length;
    fake.trading.send({ type: 'error', error: 'risk limit reached' });
    await waitForText(s, '.workspace-notice', 'Trading WS: risk limit reached');
    fake.trading.send({ type: 'order', order: { order_id: 18, symbol: 'LUCK', side: 'buy', qty: 5, price_ticks: 3137500, state: 'new' }, cursor: 203 });
    await waitFor('the next order', async () => (await tableRows(s, '[data-component="outstandingLog"]')).some((r) => r.id === '18'));
    assert.match(await textOf(s, '.qm-footer'), /Blotter open/);
    // On the same socket: past the first restart's back-off, no new one has replaced it.
    await sleep(1500);
    assert.deepEqual({ open: fake.trading.open, upgrades: fake.trading.upgrades.length }, { open: 1, upgrades });
  });

  test('the Change Order window follows the stream: a changed order shows its new volume and price', async () => {
    await fake.script({
      target: 'engine', method: 'GET', path: '/v1/orders', status: 200, times: -1,
      body: { orders: [{ order_id: 31, symbol: 'PSO', side: 'buy', qty: 100, price_ticks: 4218000, state: 'new' }] },
    });
    // A fresh blotter in the main window; the Change Order window has none of its own.
    await clickText(s, '.trading-toolbar button', 'CO');
    await inWindow(s, 'change-order', async () => {
      const labels = () => s.execute(`
        const pick = [...document.querySelectorAll('.order-window label')].find((l) => l.textContent.trim() === 'Outstanding order');
        const select = pick && (pick.control || document.getElementById(pick.htmlFor));
        return select ? [...select.options].map((o) => o.textContent) : [];`);
      await waitFor('the fetched order', async () => (await labels()).some((l) => l.startsWith('31 — PSO BUY 100 @ 421.80')));
      fake.trading.send({ type: 'order', order: { order_id: 31, symbol: 'PSO', side: 'buy', qty: 60, price_ticks: 4225000, state: 'replaced' }, cursor: 302 });
      await waitFor('the changed order', async () => (await labels()).some((l) => l.startsWith('31 — PSO BUY 60 @ 422.50')));
      assert.equal((await labels()).some((l) => l.includes('BUY 100 @ 421.80')), false);
      await clickText(s, '.order-window button', 'Close');
    });
  });

  test('after the trading stream drops it starts again, reloads the orders and shows a later order', async () => {
    // The engine lists only order 31, as scripted for every list request above.
    await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', 'Outstanding Log');
    // A restart under way would take the cut itself (the old socket closing, the new one
    // opening after it): cut only a stream that has stayed open, alone, for a moment.
    await waitForText(s, '.qm-footer', 'Blotter open');
    await waitFor('a settled stream', async () => {
      const before = fake.trading.upgrades.length;
      await sleep(1500);
      return fake.trading.open === 1 && fake.trading.upgrades.length === before;
    }, { timeout: 15000 });
    const upgrades = fake.trading.upgrades.length;
    await recordTexts(s, '.qm-footer');
    fake.trading.drop();
    // The footer shows the drop until the page's first retry, a second later: "closed", or
    // "error" alone when the native side meets the cut while writing.
    const showsDrop = async () => (await recordedTexts(s)).some((t) => t.includes('Blotter closed') || t.includes('Blotter error'));
    await waitFor('the footer to show the drop', showsDrop).catch(async (e) => {
      throw new Error(`${e.message}; the footer read ${JSON.stringify(await recordedTexts(s))}`);
    });
    await waitFor('the stream again', () => fake.trading.open > 0 && fake.trading.upgrades.length > upgrades, { timeout: 15000 });
    // It resumes after the last order the page saw.
    assert.equal(fake.trading.upgrades.at(-1).cursor, '302');
    await waitForText(s, '.qm-footer', 'Blotter open');
    // The engine's own list, newest first.
    await waitFor('the reloaded orders', async () => {
      const ids = await outstandingIds(s);
      return JSON.stringify(ids) === JSON.stringify(['31']);
    });

    fake.trading.send({ type: 'order', order: { order_id: 41, symbol: 'FFC', side: 'sell', qty: 3, price_ticks: 991000, state: 'new' }, cursor: 303 });
    await waitFor('the later order', async () => JSON.stringify(await outstandingIds(s)) === JSON.stringify(['41', '31']));
  });
});
