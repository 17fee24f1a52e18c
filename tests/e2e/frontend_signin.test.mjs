// Signing in through the real program: the OMS sign-in against the fake OMS, the way
// back to the exchange selection when a later call is refused, and design mode, which
// must keep every OMS and engine call inside the page.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp, waitFor } from './lib/harness.mjs';
import {
  LOGIN, SCREEN, choosePsx, clickText, fillLogin, nativeEvents, openPanel, recordNative, setStorage, signIn, textOf,
  waitForSelector, waitForText,
} from './lib/page.mjs';

// The sign-in's own trading-status check; the polls that follow get the fake's usual answer.
const fieldValue = (s, selector) => s.execute('return document.querySelector(args[0]).value;', selector);

const TRADABLE = { target: 'engine', method: 'GET', path: '/v1/trading-status', status: 200, body: { permission: true, tradable: true }, times: 1 };

describe('sign-in', () => {
  let fake;
  let feed;
  let app;
  let s;

  before(async () => {
    fake = await startFakeOms();
    feed = await startFeed();
  });
  after(async () => {
    await fake?.stop();
    await feed?.stop();
  });
  beforeEach(async () => {
    await fake.reset();
    app = await startApp();
    s = app.session;
    // The page opens the feed by itself; keep it on our loopback fake.
    await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
  });
  afterEach(async () => {
    await app?.stop();
  });

  test('a first start shows the exchange selection, then the sign-in form with an empty server', async () => {
    await waitForSelector(s, SCREEN.exchange, { timeout: 20000 });
    assert.match(await textOf(s, SCREEN.exchange), /Select Market Exchange/);
    await choosePsx(s);
    assert.equal(await fieldValue(s, LOGIN.server), '');
    // Nothing to send without a server: the form says so and calls nobody.
    await clickText(s, '#login-form button', 'Log in');
    await waitForText(s, '.qm-login-error', 'Enter the NestJS server URL (e.g. ');
    assert.deepEqual(await fake.requests('oms'), []);
  });

  test('signing in reaches the workspace frame with the user and the engine banner', async () => {
    await fake.script(TRADABLE);
    await signIn(s, fake);
    // The chip shows the user code the OMS announced for alice.
    assert.equal(await textOf(s, '#user-name'), 'AL-7');
    assert.equal(await textOf(s, '#user-role'), 'client');
    for (const part of ['.qm-toolbar', '#logout-btn', '#access-token-btn', '.qm-footer', '.workspace-host']) {
      assert.equal(await s.execute('return document.querySelector(args[0]) !== null;', part), true, part);
    }
    assert.match(await textOf(s, SCREEN.workspace), /KSE 100/);
    await waitForText(s, '#sim-banner', 'Trading enabled — orders go to the runtime engine');

    const sent = await fake.requests('oms');
    const login = sent.find((r) => r.method === 'POST' && r.target === '/api/v1/auth/login');
    assert.ok(login, JSON.stringify(sent.map((r) => r.target)));
    assert.deepEqual(JSON.parse(login.body), { password: 'secret', username: 'alice' });
    const engine = await fake.requests('engine');
    const status = engine.find((r) => r.target === '/v1/trading-status');
    assert.ok(status, 'the trading-status check reached the engine');
    assert.match(Object.fromEntries(status.headers.map(([k, v]) => [k.toLowerCase(), v])).cookie || '', /bramwel_session=v1\./);
    // The password stays in its field: never in browser storage.
    const stored = await s.execute('return JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage });');
    assert.equal(stored.includes('secret'), false, stored);
  });

  test('a refused sign-in keeps the form with the OMS error text', async () => {
    await choosePsx(s);
    await fillLogin(s, { serverUrl: fake.omsUrl, engineUrl: fake.engineUrl, username: 'alice', password: 'wrong' });
    await clickText(s, '#login-form button', 'Log in');
    await waitForText(s, '.qm-login-error', 'Invalid username or password');
    assert.equal(await s.execute('return document.querySelector(args[0]) !== null;', SCREEN.login), true);
    assert.equal(await fieldValue(s, LOGIN.password), 'wrong');
  });

  test('a mistyped server URL, once corrected, signs in on the next press', async () => {
    await fake.script(TRADABLE);
    await choosePsx(s);
    await fillLogin(s, { serverUrl: 'http://127.0.0.1:1', engineUrl: fake.engineUrl, username: 'alice', password: 'secret' });
    await clickText(s, '#login-form button', 'Log in');
    await waitForText(s, '.qm-login-error', 'Login request failed: ');
    await fillLogin(s, { serverUrl: fake.omsUrl });
    await clickText(s, '#login-form button', 'Log in');
    await waitForSelector(s, SCREEN.workspace, { timeout: 20000 });
    const logins = (await fake.requests('oms')).filter((r) => r.target === '/api/v1/auth/login');
    assert.equal(logins.length, 1);
  });

  // A call refused after the sign-in ends the session in the page.
  const refusals = [
    ['an OMS call whose session expired', async () => {
      await fake.reset();
      // The Markets board asks the OMS for its snapshot as soon as it opens.
      await openPanel(s, 'Markets');
    }, async () => {
      const sent = await fake.requests('oms');
      assert.ok(sent.some((r) => r.method === 'GET' && r.target === '/api/oms/market?market=REG'), JSON.stringify(sent.map((r) => r.target)));
    }],
    ['the engine refusing the trading-status poll', async () => {
      await fake.script({ target: 'engine', method: 'GET', path: '/v1/trading-status', status: 401, body: { error: { code: 'unauthenticated', message: 'session expired' } }, times: -1 });
    }, async () => {}],
  ];
  for (const [name, refuse, check] of refusals) {
    test(`a 401 from ${name} returns to the exchange selection`, async () => {
      await fake.script(TRADABLE);
      await signIn(s, fake);
      await waitForText(s, '#sim-banner', 'Trading enabled');
      await refuse();
      // The engine is polled every 8 s; allow a few rounds.
      await waitForSelector(s, SCREEN.exchange, { timeout: 30000 });
      assert.equal(await s.execute('return document.querySelector(args[0]) === null;', SCREEN.workspace), true);
      await check();
      // Choosing PSX again asks for a sign-in; the server URL is kept.
      await clickText(s, `${SCREEN.exchange} button`, /Enter PSX Market/);
      await waitForSelector(s, SCREEN.login);
      assert.equal(await fieldValue(s, LOGIN.server), fake.omsUrl);
    });
  }

  test('design mode reaches the workspace and no OMS or engine call reaches native code', async () => {
    await recordNative(s, ['oms-sse', 'engine-trading']);
    await choosePsx(s);
    await fillLogin(s, { serverUrl: fake.omsUrl, engineUrl: fake.engineUrl });
    // Bind the server natively first, so a call that leaked would really reach the fakes.
    await clickText(s, '#login-form button', 'Test NestJS');
    await waitFor('the server test', async () => (await fake.requests('oms')).some((r) => r.target === '/api/v1/health'));
    await clickText(s, '#login-form button', 'Test engine');
    await waitFor('the engine test', async () => (await fake.requests('engine')).some((r) => r.target === '/ready'));
    await fake.reset();

    await clickText(s, `${SCREEN.login} button`, 'Skip login — design mode');
    await waitForSelector(s, SCREEN.workspace);
    assert.equal(await textOf(s, '#user-name'), 'Demo User');
    await waitForText(s, '#sim-banner', 'Design mode — demo data, no OMS connection');
    await waitForText(s, '.qm-footer', 'Design mode');
    // Work the terminal a little: panels that call the OMS and the engine when signed in.
    await openPanel(s, 'Markets');
    await clickText(s, '.trading-toolbar button', 'B');
    // Longer than one round of the engine poll.
    await sleep(9000);
    assert.deepEqual((await fake.requests('oms')).map((r) => r.target), []);
    assert.deepEqual((await fake.requests('engine')).map((r) => r.target), []);
    assert.deepEqual([fake.sse.requests.length, fake.trading.upgrades.length], [0, 0]);
    assert.deepEqual([await nativeEvents(s, 'oms-sse'), await nativeEvents(s, 'engine-trading')], [[], []]);
    assert.equal(await s.execute('return document.querySelector(args[0]) !== null;', SCREEN.workspace), true);
  });
});

// The HTTP library costs the first screen nothing; a sign-in form readies it while the
// user types, so the sign-in does not wait for it.
describe('the HTTP library', () => {
  for (const [market, form] of [['PSX', SCREEN.login], ['PMEX', '#pmex-login-screen']]) {
    test(`is loaded once the ${market} sign-in form shows, not for the exchange selection`, async () => {
      const app = await startApp({ mode: 'attach' });
      try {
        const s = app.session;
        const loaded = () => readFileSync(`/proc/${app.app.pid}/maps`, 'utf8').includes('/libcurl.so');
        await waitForSelector(s, SCREEN.exchange, { timeout: 20000 });
        // Past the boot's own session check, which has no server to ask.
        await sleep(1000);
        assert.equal(loaded(), false);
        await clickText(s, `${SCREEN.exchange} button`, new RegExp(`Enter ${market} Market`));
        await waitForSelector(s, form);
        await waitFor('the library to load', async () => loaded(), { timeout: 5000 });
      } finally {
        await app.stop();
      }
    });
  }
});
