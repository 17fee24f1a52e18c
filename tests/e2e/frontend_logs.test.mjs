// The ticker bar and the logs that no server feeds, in the real program: a session signed
// in to the fake OMS shows dashes and empty logs; design mode shows its demo lines.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { startApp, waitFor } from './lib/harness.mjs';
import { activeTabTitle, clickText, enterDesignMode, setStorage, signIn, waitForSelector } from './lib/page.mjs';

// The ticker's figures, and the text of each log once its tab is the active one.
async function shown(s) {
  const ticker = await s.execute(`
    return [...document.querySelectorAll('.qm-ticker-value, .qm-ticker-index span:last-child, .qm-ticker-stat span:last-child')]
      .map((e) => e.textContent);`);
  const logs = {};
  for (const [title, component] of [['Trade Log', 'tradeLog'], ['Activity Log', 'activityLog'], ['Message Window', 'messageWindow']]) {
    await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', title);
    await waitFor(`${title} active`, async () => (await activeTabTitle(s)) === title);
    await waitForSelector(s, `[data-component="${component}"]`);
    logs[title] = await s.execute(`
      const panel = document.querySelector(args[0]);
      return [...panel.querySelectorAll('tbody tr, .message-line, .message-empty')].map((e) => e.textContent.trim());`,
    `[data-component="${component}"]`);
  }
  return { ticker, logs };
}

describe('logs and ticker by session', () => {
  let fake;
  let feed;
  before(async () => {
    fake = await startFakeOms();
    feed = await startFeed();
  });
  after(async () => {
    await fake?.stop();
    await feed?.stop();
  });

  test('a session signed in to the OMS shows no made-up figures or lines', async () => {
    const app = await startApp();
    try {
      const s = app.session;
      await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
      await signIn(s, fake);
      await waitForSelector(s, '.qm-ticker');
      const { ticker, logs } = await shown(s);
      assert.deepEqual(ticker, Array(8).fill('—'));
      assert.deepEqual(logs, {
        'Trade Log': ['No trades in this session.'],
        'Activity Log': ['No activity in this session.'],
        'Message Window': ['No messages in this session.'],
      });
    } finally {
      await app.stop();
    }
  });

  test('design mode shows the demo summary and lines', async () => {
    const app = await startApp();
    try {
      const s = app.session;
      await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
      await enterDesignMode(s);
      await waitForSelector(s, '.qm-ticker');
      const { ticker, logs } = await shown(s);
      assert.deepEqual(ticker, ['74,218.42', '+312.18 (+0.42%)', '74,380.10', '73,842.55', '128.4M', '142', '98', '37']);
      assert.equal(logs['Trade Log'].length, 4);
      assert.equal(logs['Activity Log'].length, 5);
      assert.equal(logs['Message Window'].length, 8);
      assert.ok(logs['Message Window'].some((l) => l.includes('Order 104882 partially filled (200/800)')));
    } finally {
      await app.stop();
    }
  });
});
