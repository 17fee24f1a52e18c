// The account, exposure, withdrawal and statement panels in the real program against the
// fake OMS: each opens from the View menu and fills from the fake's data (which differs
// from the design-mode demo data), the requests carry what the panels must send, and a
// refused session sends the window back to the exchange selection with the server kept.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp } from './lib/harness.mjs';
import { clickText, LOGIN, openPanel, SCREEN, setStorage, signIn, waitForSelector, waitForText } from './lib/page.mjs';

// The fake's user holds ACC-1 and ACC-2; names and figures are the fake's own.
const CODE = 'ACC-1';
const fieldValue = (s, selector) => s.execute('return document.querySelector(args[0]).value;', selector);

const ANSWERS = [
  ['POST', '/api/oms/accounts', { accounts: [{ account: { accountCode: CODE, accountName: 'Qamar Securities', clientCode: 'QC-9' } }, { accountCode: 'ACC-2', label: 'Qamar Margin' }] }],
  ['POST', '/api/oms/dashboard', {
    source: 'fake-oms',
    dashboard: {
      selectedAccount: { accountName: 'Qamar Securities', accountCode: CODE },
      accountSummary: { portfolioValue: 3141592.65, buyingPower: 61803.4, exposurePercent: 27.18 },
      market: { session: { marketCode: 'ODL' }, symbolCount: 0 },
      gateway: { trade: 'degraded' },
      trading: { pendingCount: 0, outstandingCount: 4, filledCount: 0, rejectedCount: 1 },
    },
  }],
  ['POST', '/api/oms/accounts/detail', {
    detail: {
      summary: { netCash: 61803.4, buyingPower: 70000, portfolioValue: 3141592.65, loan: 0 },
      holdings: [{ symbol: 'KOHC', quantity: 420, avgCost: 250.1, last: 261.9, marketValue: 109998, pnl: 4956 }],
      ledger: [{ date: '2026-12-11T08:00:00Z', description: 'Coupon credit', debit: 0, credit: 880, balance: 61803.4 }],
    },
  }],
  ['GET', '/api/oms/accounts/detail', {
    detail: { summary: { netCash: 61803.4, buyingPower: 70000, portfolioValue: 3141592.65, exposurePercent: 27.18 }, holdings: [{ symbol: 'KOHC', quantity: 420, last: 261.9, marketValue: 109998 }] },
  }],
  ['POST', '/api/oms/reports/data', {
    tradeLog: [{ symbol: 'NRSL', volume: 75, price: 44.4, pnl: -12, accountName: 'Qamar Securities' }],
    statement: [{ date: '2026-12-11', description: 'Coupon credit', credit: 880, debit: '', balance: 61803.4 }],
    orderHistory: [{ symbol: 'TRG', quantity: 60, grossRate: 71.3, netAmount: 4278, side: 'SELL' }],
    withdrawalStatement: [{ requestedDate: '2026-12-09', amount: 15000, approved: 15000, mode: 'delivery', comments: 'Cheque couriered', status: 'PAID' }],
  }],
];

let fake;
let feed;
let app;
let s;

before(async () => {
  fake = await startFakeOms();
  feed = await startFeed();
  app = await startApp();
  s = app.session;
});
after(async () => {
  await app?.stop();
  await fake?.stop();
  await feed?.stop();
});

const sent = async () => (await fake.requests('oms')).map((r) => ({ method: r.method, target: r.target, body: r.body ? JSON.parse(r.body) : null }));

test('every account and statement panel fills from the OMS and sends what it must', async () => {
  await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
  await signIn(s, fake);
  for (const [method, path, body] of ANSWERS) await fake.script({ target: 'oms', method, path, body, times: -1 });

  await openPanel(s, 'Dashboard');
  await waitForText(s, '.dashboard-panel', '₨ 3,141,592.65');
  await waitForText(s, '.dashboard-panel', 'Account: Qamar Securities · source: fake-oms');
  await waitForText(s, '.dashboard-panel', '0 symbols active');
  await waitForText(s, '.dashboard-panel', 'Degraded');

  await openPanel(s, 'Accounts');
  await waitForText(s, '.accounts-panel', 'KOHC');
  await waitForText(s, '.accounts-panel', '+₨ 4,956.00');

  await openPanel(s, 'Exposure Watch');
  await waitForText(s, '.exposure-watch', `Account ${CODE}`);
  await waitForText(s, '.exposure-watch', 'Net Cash₨ 61,803.40');

  await openPanel(s, 'Cash Withdrawal Request');
  await waitForText(s, '.cash-withdrawal-request', 'Available 61,803.40');

  await openPanel(s, 'Daily Trade Report');
  await waitForText(s, '[data-component="dailyTradeReport"]', 'NRSL');
  // Its first display asks for its data once, settling the selection included.
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal((await sent()).filter((r) => r.target === '/api/oms/reports/data' && r.body.activeTab === 'tradeLog').length, 1);

  for (const [title, component, shown] of [
    ['Account Statement', 'accountStatement', 'Coupon credit'],
    ['Order History', 'orderHistory', 'TRG'],
    ['Cash Withdrawal Statement', 'cashWithdrawalStatement', 'Cheque couriered'],
  ]) {
    await openPanel(s, title);
    await waitForText(s, `[data-component="${component}"]`, 'Ready');
    await clickText(s, `[data-component="${component}"] button`, 'Get');
    await waitForText(s, `[data-component="${component}"]`, shown);
    await waitForText(s, `[data-component="${component}"]`, '1 Record(s)');
  }

  // A pick in Accounts moves Exposure Watch (and the daily report) to that account.
  await openPanel(s, 'Accounts');
  await s.execute(`
    const select = document.querySelector('.account-pick select');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'ACC-2');
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;`);
  await waitForText(s, '.accounts-panel', 'KOHC');
  await openPanel(s, 'Exposure Watch');
  await waitForText(s, '.exposure-watch', 'Account ACC-2');

  const log = await sent();
  const find = (method, target) => log.filter((r) => r.method === method && r.target === target);
  assert.deepEqual(find('POST', '/api/oms/dashboard').map((r) => r.body), [{}]);
  assert.ok(find('POST', '/api/oms/accounts/detail').some((r) => r.body.accountCode === CODE));
  assert.ok(find('GET', `/api/oms/accounts/detail?accountCode=${CODE}`).length >= 1);
  assert.ok(find('GET', '/api/oms/accounts/detail?accountCode=ACC-2').length >= 1);
  assert.ok(find('POST', '/api/oms/accounts/detail').some((r) => r.body.accountCode === 'ACC-2'));
  assert.ok(!log.some((r) => r.target.includes('accountCode=null')));
  const reports = find('POST', '/api/oms/reports/data').map((r) => [r.body.activeTab, r.body.accountCode]);
  for (const tab of ['tradeLog', 'statement', 'orderHistory', 'withdrawalStatement']) assert.deepEqual(reports.find(([t]) => t === tab), [tab, CODE]);
  assert.deepEqual(reports.filter(([t]) => t === 'tradeLog').map(([, code]) => code), [CODE, 'ACC-2']);
});

test('a refused session from a statement panel returns to the exchange selection, server kept', async () => {
  // The fake forgets every session: the next call is answered 401 and confirmed as expired.
  await openPanel(s, 'Cash Withdrawal Statement');
  await fake.reset();
  await clickText(s, '[data-component="cashWithdrawalStatement"] button', 'Get');
  await waitForSelector(s, SCREEN.exchange, { timeout: 20000 });
  assert.ok((await sent()).some((r) => r.method === 'POST' && r.target === '/api/oms/reports/data'));
  await clickText(s, `${SCREEN.exchange} button`, /Enter PSX Market/);
  await waitForSelector(s, SCREEN.login);
  assert.equal(await fieldValue(s, LOGIN.server), fake.omsUrl);
});
