// A stream flooding two windows: every frame reaches each window once, in order, with
// the payload the bridge has always given it (frames already in compact key order as
// they are, others rewritten, text that is not JSON wrapped).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { command, openWindow, shellFn, startApp, waitFor } from './lib/harness.mjs';

// Frame sent, payload the page must get.
const FORMS = [
  (n) => [`{"seq":${n},"type":"tick"}`, `{"seq":${n},"type":"tick"}`],
  (n) => [`{"type": "tick", "seq": ${n}, "p": 1e3, "s": "\\u0041\\/"}`, `{"p":1000.0,"s":"A/","seq":${n},"type":"tick"}`],
  (n) => [`{"p":[2.50,-0],"seq":${n}}`, `{"p":[2.5,0],"seq":${n}}`],
  (n) => [`tick ${n}`, `{"raw":"tick ${n}","type":"raw"}`],
  (n) => [`{"seq":${n},"seq":0}`, `{"seq":0}`],
];
const COUNT = 3000;

describe('stream delivery to several windows', () => {
  let fake;
  let app;
  let s;
  const handles = [];

  before(async () => {
    fake = await startFakeOms();
    app = await startApp({ mode: 'attach' });
    s = app.session;
    handles.push(await s.currentHandle());
    handles.push(await openWindow(s, 'panel-flood', { width: 480, height: 360 }));
    for (const h of handles) {
      await s.switchTo(h);
      await s.execute(`
        window.__flood = [];
        window.__QM_IPC__.observe((name, payload) => { if (name === 'engine-trading') window.__flood.push(payload); });
        return true;`);
      assert.equal((await shellFn(s, 'event.listen', { event: 'engine-trading' })).ok, true);
    }
    await s.switchTo(handles[0]);
  });
  after(async () => {
    await app?.stop();
    await fake?.stop();
  });

  test('a burst of frames arrives whole and in order in each window', async () => {
    const started = await command(s, 'trading_ws_start', { engineUrl: fake.engineUrl });
    assert.equal(started.ok, true, started.error);
    await waitFor('the trading socket', () => fake.trading.open > 0, { timeout: 20000 });
    const socket = [...fake.trading.sockets][0];
    const want = [];
    for (let n = 0; n < COUNT; n++) {
      const [frame, payload] = FORMS[n % FORMS.length](n);
      socket.send(frame);
      want.push(payload);
    }
    for (const h of handles) {
      await s.switchTo(h);
      const got = await waitFor('every frame', async () => {
        const list = await s.execute(`return window.__flood.filter((p) => p.includes('"seq"') || p.includes('tick'));`);
        return list.length >= COUNT && list;
      }, { timeout: 30000, interval: 200 });
      assert.equal(got.length, COUNT);
      const firstWrong = got.findIndex((p, i) => p !== want[i]);
      assert.equal(firstWrong, -1, `frame ${firstWrong}: got ${got[firstWrong]}, want ${want[firstWrong]}`);
    }
    await s.switchTo(handles[0]);
    await command(s, 'trading_ws_stop', {});
  });
});
