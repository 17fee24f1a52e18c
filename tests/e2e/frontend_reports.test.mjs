// The Reports, Screener, Messages and Settings panels in the real program against the fake
// OMS: each opens from the View menu and fills from the fake's data (which differs from the
// design-mode demo data), the requests carry what the panels must send, and a refused
// session sends the window back to the exchange selection with the server kept.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp } from './lib/harness.mjs';
import { clickText, fill, LOGIN, openPanel, SCREEN, setStorage, signIn, waitForSelector, waitForText } from './lib/page.mjs';

// The fake's user holds this account; the sign-in makes it the selected one.
const CODE = 'ACC-1';
const fieldValue = (s, selector) => s.execute('return document.querySelector(args[0]).value;', selector);

const ANSWERS = [
  ['POST', '/api/oms/accounts', { accounts: [{ account: { accountCode: CODE, accountName: 'Ravi Capital', clientCode: 'RC-1' } }] }],
  ['POST', '/api/oms/reports/access', { allowed: true }],
  ['POST', '/api/oms/reports/data', { source: 'fake-ledger', statement: [{ date: '2026-12-14', narration: 'Dividend MARI', credit: 4410.5, ref: { slip: 'DV-8' } }] }],
  ['GET', '/api/oms/screener', { companies: [{ symbol: 'SAZEW', companyName: 'Sazgar Engineering', sector: 'Autos', eps: 71.249, bookValue: 310, peRatio: 9.4 }] }],
  ['GET', '/api/oms/screener/detail', { symbol: 'SAZEW', freeFloat: '24%' }],
  ['POST', '/api/oms/messages', { userMessages: [{ key: 'um-5', category: 'user', severity: 'info', title: 'KYC renewal due', createdAt: '2026-12-15T07:00:00Z' }], summary: { unread: 1, total: 1 } }],
  ['POST', '/api/oms/workspace-preferences', { workspace: { selectedAccountCode: CODE, defaultMarketCode: 'FUT', density: 'compact' } }],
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

test('Reports, Screener, Messages and Settings fill from the OMS and send what they must', async () => {
  await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
  // Answers first: the workspace settles the account as soon as it opens.
  for (const [method, path, body] of ANSWERS) await fake.script({ target: 'oms', method, path, body, times: -1 });
  await signIn(s, fake);

  await openPanel(s, 'Reports');
  await waitForText(s, '.reports-panel', 'Dividend MARI');
  await waitForText(s, '.reports-panel', 'Access ok · source fake-ledger · rows 1');
  await waitForText(s, '.reports-panel', '{"slip":"DV-8"}');

  await openPanel(s, 'Screener');
  await waitForText(s, '.screener-panel', 'Sazgar Engineering');
  await waitForText(s, '.screener-panel', '71.25');
  await clickText(s, '.screener-panel td', 'SAZEW');
  await waitForText(s, '.screener-panel .screener-json', '"freeFloat": "24%"');

  await openPanel(s, 'Messages');
  await waitForText(s, '.messages-panel', 'KYC renewal due');
  await waitForText(s, '.messages-panel', 'Unread: 1 / 1');

  await openPanel(s, 'Settings');
  await waitForText(s, '.settings-panel', `OMS: ${fake.omsUrl} · alice`);
  assert.equal(await fieldValue(s, '.settings-panel select'), CODE);

  const log = await sent();
  const find = (method, target) => log.filter((r) => r.method === method && r.target === target);
  assert.deepEqual(find('POST', '/api/oms/reports/access')[0].body, { accountCode: CODE, reportType: 'statement' });
  assert.deepEqual(find('POST', '/api/oms/reports/data')[0].body, { accountCode: CODE, activeTab: 'statement', filter: {} });
  assert.equal(find('GET', '/api/oms/screener?').length, 1);
  assert.equal(find('GET', '/api/oms/screener/detail?symbol=SAZEW').length, 1);
  assert.deepEqual(find('POST', '/api/oms/messages').map((r) => r.body), [{}]);
  assert.deepEqual(find('POST', '/api/oms/workspace-preferences').map((r) => r.body), [{}]);
  assert.ok(!log.some((r) => r.target.includes('accountCode=null') || (r.body && r.body.accountCode === null)));
});

test('a refused session from the Screener returns to the exchange selection, server kept', async () => {
  // The fake forgets every session: the next call is answered 401 and confirmed as expired.
  await fake.reset();
  await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', 'Screener');
  await fill(s, '.screener-panel input', 'steel');
  await clickText(s, '.screener-panel button', 'Search');
  await waitForSelector(s, SCREEN.exchange, { timeout: 20000 });
  assert.ok((await sent()).some((r) => r.method === 'GET' && r.target === '/api/oms/screener?q=steel'));
  await clickText(s, `${SCREEN.exchange} button`, /Enter PSX Market/);
  await waitForSelector(s, SCREEN.login);
  assert.equal(await fieldValue(s, LOGIN.server), fake.omsUrl);
});
