// The PMEX terminal in the real program against the fake gateway: sign-in fills it from
// the gateway's own data, quotes stream and fall back to REST while the stream is down,
// orders are checked then placed, a pending order is cancelled, a position closed, and a
// gateway failure shows in the error line; every control can be reached from 900 × 600 up.
// Screenshots go to QM_E2E_SHOTS when it names a folder, to be looked at by eye.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { signInPmex, startFakePmex } from './fakes/pmex.mjs';
import { shellFn, startApp, waitFor } from './lib/harness.mjs';
import { click, clickText, textOf, waitForSelector, waitForText } from './lib/page.mjs';

const T = '[data-testid="pmex-terminal"]';
const BADGE = '[data-testid="pmex-stream-badge"]';
const WORKBENCH = '.pmex-workbench';

const sent = async (gateway, method, path) =>
  (await gateway.requests()).filter((r) => r.method === method && r.target.split('?')[0] === `/pmex${path}`);
const bodyOf = (r) => JSON.parse(r.body);

async function rowTickets(s, tab) {
  await clickText(s, `${T} .pmex-tabs button`, new RegExp(`^${tab}`));
  return s.execute(`return [...document.querySelectorAll(args[0])].map((tr) => tr.dataset.ticket || tr.dataset.position);`,
    `${T} .pmex-table-rows tbody tr[data-ticket], ${T} .pmex-table-rows tbody tr[data-position]`);
}

// The controls and column heads inside the scope that no scrolling brings into view: a
// box that clips (overflow hidden) and does not scroll hides what lies beyond its edges.
// A scrolling box brings its content inside its own edges first.
const OUT_OF_REACH = `
  const scrolls = (v) => v === 'auto' || v === 'scroll';
  const label = (el) => (el.textContent.trim() || el.getAttribute('aria-label') || el.tagName).slice(0, 40);
  const out = [];
  for (const el of document.querySelectorAll(args[0])) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    let x = [r.left, r.right];
    let y = [r.top, r.bottom];
    for (let a = el.parentElement; a; a = a.parentElement) {
      const root = a === document.documentElement;
      const st = getComputedStyle(a);
      const b = a.getBoundingClientRect();
      const box = root ? { x: [0, innerWidth], y: [0, innerHeight] }
        : { x: [b.left + a.clientLeft, b.left + a.clientLeft + a.clientWidth], y: [b.top + a.clientTop, b.top + a.clientTop + a.clientHeight] };
      const axes = [[x, box.x, root ? 'auto' : st.overflowX, (v) => { x = v; }], [y, box.y, root ? 'auto' : st.overflowY, (v) => { y = v; }]];
      for (const [span, edge, overflow, set] of axes) {
        if (overflow === 'visible') continue;
        if (scrolls(overflow)) {
          const shift = span[0] < edge[0] ? edge[0] - span[0] : span[1] > edge[1] ? -Math.min(span[1] - edge[1], span[0] - edge[0]) : 0;
          set([span[0] + shift, span[1] + shift]);
        } else if (span[0] < edge[0] - 0.5 || span[1] > edge[1] + 0.5) {
          out.push(label(el));
        }
      }
    }
  }
  return [...new Set(out)];`;

const REACHABLE = `${T} button, ${T} select, ${T} input, ${T} th, ${T} .pmex-status > span`;

describe('PMEX terminal', () => {
  let gateway;
  let app;
  let s;

  before(async () => {
    gateway = await startFakePmex();
    app = await startApp();
    s = app.session;
    await signInPmex(s, gateway);
    // Every confirmation is answered yes.
    await s.execute('window.confirm = () => true; return true;');
  });

  after(async () => {
    await app?.stop();
    gateway?.close();
  });

  test('fills from the gateway: account, contracts without the expired one, positions and orders', async () => {
    await waitForText(s, '[data-testid="pmex-login"]', '7730142');
    await waitForText(s, `${T} .pmex-account`, '4321987.65 PKR');
    await waitForText(s, `${T} .pmex-account`, 'PMEX-Fake-Gateway');
    await waitFor('the gateway contracts', async () => {
      const rows = await s.execute(`return [...document.querySelectorAll('${T} .pmex-watch tr[data-symbol]')].map((r) => r.dataset.symbol);`);
      return rows.length === 4 ? rows : null;
    }).then((rows) => assert.deepEqual(rows, ['ZINC5T-FE27', 'SILVER50-MR27', 'COPPER1T-AP27', 'BRENT25-MY27']));
    assert.deepEqual(await rowTickets(s, 'Open positions'), ['880011']);
    assert.deepEqual(await rowTickets(s, 'Active orders'), ['990021']);
    // Rebuilt from the two deals of position 660501: sold at 9310, bought back at 9217.25.
    assert.deepEqual(await rowTickets(s, 'Trade history'), ['660501']);
    const trade = await textOf(s, `${T} tr[data-position="660501"]`);
    assert.match(trade, /COPPER1T-AP27770301SELL2\.009310\.0000/);
    assert.match(trade, /1\.00%/);
    assert.doesNotMatch(trade, /1970/);
    const selected = (await sent(gateway, 'POST', '/symbols/select')).map((r) => bodyOf(r).symbol);
    assert.deepEqual(selected.sort(), ['BRENT25-MY27', 'COPPER1T-AP27', 'SILVER50-MR27', 'ZINC5T-FE27']);
  });

  test('every control and column can be reached at 900 × 600, 1024 × 700 and 1600 × 1000', async () => {
    await rowTickets(s, 'Open positions');
    await waitForSelector(s, `${T} tr[data-ticket="880011"] button`);
    for (const [width, height] of [[900, 600], [1024, 700], [1600, 1000]]) {
      const set = await shellFn(s, 'window.set_size', { width, height, logical: true }, 'main');
      assert.equal(set.ok, true, set.error);
      await waitFor(`the page at ${width}×${height}`, () => s.execute(
        'return Math.abs(window.innerWidth - args[0]) <= 1 && Math.abs(window.innerHeight - args[1]) <= 1;', width, height));
      await sleep(400);
      if (process.env.QM_E2E_SHOTS) {
        writeFileSync(join(process.env.QM_E2E_SHOTS, `pmex-${width}x${height}.png`), Buffer.from(await s.screenshot(), 'base64'));
      }
      assert.deepEqual(await s.execute(OUT_OF_REACH, REACHABLE), [], `terminal at ${width} × ${height}`);
      await clickText(s, `${T} button`, '＋ New order');
      await waitForSelector(s, WORKBENCH);
      await sleep(200);
      if (process.env.QM_E2E_SHOTS) {
        writeFileSync(join(process.env.QM_E2E_SHOTS, `pmex-workbench-${width}x${height}.png`), Buffer.from(await s.screenshot(), 'base64'));
      }
      assert.deepEqual(await s.execute(OUT_OF_REACH, REACHABLE.replaceAll(T, WORKBENCH)), [], `workbench at ${width} × ${height}`);
      await clickText(s, `${WORKBENCH} button`, '×');
      await waitFor('the workbench to close', async () => !(await s.execute(`return document.querySelector(args[0]) !== null;`, WORKBENCH)));
    }
  });

  test('a chart says when the gateway lists no such contract or sends no candles, and draws a listed one', async () => {
    const chart = (i) => `${T} .pmex-charts > .pmex-chart:nth-child(${i + 1})`;
    const choose = (i, symbol) => s.execute(`
      const select = document.querySelector(args[0] + ' select[aria-label="Chart symbol"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, args[1]);
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`, chart(i), symbol);
    // The four default contracts are not the fake gateway's.
    await waitForText(s, `${chart(0)} .pmex-empty`, 'The gateway lists no contract GOLDEURCHF-OC26', { timeout: 20000 });
    await waitForText(s, `${chart(3)} .pmex-empty`, 'The gateway lists no contract GOLDUSDJPY-OC26');

    await choose(0, 'ZINC5T-FE27');
    await waitForSelector(s, `${chart(0)} svg polyline`, { timeout: 15000 });
    await gateway.script({ method: 'GET', path: '/market/rates/BRENT25-MY27', status: 200, body: [], times: 1 });
    await choose(1, 'BRENT25-MY27');
    await waitForText(s, `${chart(1)} .pmex-empty`, 'The gateway sent no candles for BRENT25-MY27 M5');
    await gateway.script({ method: 'GET', path: '/market/rates/SILVER50-MR27', status: 404, body: { detail: 'symbol not found' }, times: 1 });
    await choose(2, 'SILVER50-MR27');
    await waitForText(s, `${chart(2)} .pmex-empty`, 'No candle data: symbol not found');
  });

  test('quotes stream and the badge says so; a dropped stream falls back to REST, then streams again', async () => {
    await waitForText(s, BADGE, 'STREAMING', { timeout: 20000 });
    const subscription = JSON.parse((await gateway.streams()).subscriptions.at(-1));
    assert.deepEqual(subscription, { action: 'replace', symbols: ['ZINC5T-FE27', 'SILVER50-MR27', 'COPPER1T-AP27', 'BRENT25-MY27'] });
    await waitForText(s, `${T} tr[data-symbol="BRENT25-MY27"] .pmex-bid`, /^77\.\d{4}$/);

    await gateway.refuseStreams(true);
    const before = (await sent(gateway, 'POST', '/market/ticks/batch')).length;
    await gateway.dropStreams();
    await waitForText(s, BADGE, /CLOSED|ERROR|RECONNECTING/);
    await waitForText(s, '[data-testid="pmex-stream-status"]', /closed|error|reconnecting/);
    await waitFor('REST quotes while the stream is down', async () =>
      (await sent(gateway, 'POST', '/market/ticks/batch')).length >= before + 2, { timeout: 12000 });
    assert.match(await textOf(s, `${T} .pmex-status`), /REST fallback · 2\.5s/);

    await gateway.refuseStreams(false);
    await waitForText(s, BADGE, 'STREAMING', { timeout: 25000 });
    assert.match(await textOf(s, `${T} .pmex-status`), /Live updates · 200 ms stream/);
  });

  test('a market order is checked, then placed with its flags, and shows in positions', async () => {
    await click(s, `${T} tr[data-symbol="ZINC5T-FE27"] td`);
    await waitForSelector(s, WORKBENCH);
    await waitForText(s, `${WORKBENCH} .pmex-workbench-title`, 'Order: ZINC5T-FE27');
    const place = () => s.execute(`return [...document.querySelectorAll('${WORKBENCH} .pmex-bottom-bar button')].at(-1).disabled;`);
    assert.equal(await place(), true);
    await clickText(s, `${WORKBENCH} button`, 'Check order');
    await waitForText(s, `${WORKBENCH} .pmex-notice`, 'Order check passed. Review and place the demo order.');
    await waitForText(s, `${WORKBENCH} .pmex-margin`, 'Margin required 4150.25');
    assert.equal(await place(), false);
    await clickText(s, `${WORKBENCH} button`, 'Place BUY');
    await waitForText(s, `${WORKBENCH} .pmex-notice`, /^Order accepted · ticket \d+\.$/);
    const ticket = (await textOf(s, `${WORKBENCH} .pmex-notice`)).match(/ticket (\d+)/)[1];

    const [check] = await sent(gateway, 'POST', '/orders/check');
    assert.equal(bodyOf(check).confirmed, undefined);
    const [order] = await sent(gateway, 'POST', '/orders/send');
    assert.deepEqual(bodyOf(order), {
      ...bodyOf(check), confirmed: true, demo_acknowledged: true,
    });
    assert.equal(bodyOf(order).order_type, 'MARKET');
    assert.equal(bodyOf(order).price, null);
    assert.equal(bodyOf(order).magic, 10001);

    await clickText(s, `${WORKBENCH} button`, '×');
    await waitFor('the new position', async () => (await rowTickets(s, 'Open positions')).includes(ticket));
  });

  test('a pending order is cancelled', async () => {
    await rowTickets(s, 'Active orders');
    await click(s, `${T} tr[data-ticket="990021"] button`);
    await waitFor('the order to go', async () => !(await rowTickets(s, 'Active orders')).includes('990021'));
    const [cancel] = await sent(gateway, 'DELETE', '/orders/990021');
    assert.deepEqual(bodyOf(cancel), { comment: 'Quillmoor cancel', confirmed: true, demo_acknowledged: true });
  });

  test('a position is closed and its trade appears in the history', async () => {
    await rowTickets(s, 'Open positions');
    await click(s, `${T} tr[data-ticket="880011"] button`);
    await waitFor('the position to go', async () => !(await rowTickets(s, 'Open positions')).includes('880011'));
    const [close] = await sent(gateway, 'POST', '/positions/880011/close');
    assert.deepEqual(bodyOf(close), { volume: null, deviation: 20, comment: 'Pennick close', confirmed: true, demo_acknowledged: true });
    // The position stays gone through later polls.
    await new Promise((r) => setTimeout(r, 5500));
    assert.ok(!(await rowTickets(s, 'Open positions')).includes('880011'));
    await clickText(s, `${T} button`, '↻ Refresh');
    await waitFor('the closed trade', async () => (await rowTickets(s, 'Trade history')).includes('880011'));
  });

  test('a gateway error shows in the error line', async () => {
    await gateway.script({ method: 'GET', path: '/positions', status: 503, body: { detail: [{ msg: 'positions book offline' }] }, times: -1 });
    await waitForText(s, '[data-testid="pmex-error"]', '[{"msg":"positions book offline"}]', { timeout: 12000 });
    assert.doesNotMatch(await textOf(s, '[data-testid="pmex-error"]'), /object Object/);
    await gateway.clearScripts();
  });
});
