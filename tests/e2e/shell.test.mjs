// The window, the bridge, events across windows, storage, navigation and permissions.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  APP_PREFIX, command, eventsNamed, openWindow, post, recordEvents, shellFn, startApp, waitFor,
} from './lib/harness.mjs';

describe('the program driven by WebDriver', () => {
  let app;
  let s;
  let mainHandle;

  before(async () => {
    app = await startApp({ mode: 'launch' });
    s = app.session;
    mainHandle = await s.currentHandle();
  });
  after(async () => {
    await app?.stop();
  });

  test('main window: label, title and size', async () => {
    assert.equal(await s.execute('return window.__QM_IPC__.label;'), 'main');
    assert.equal((await shellFn(s, 'window.title')).value, 'Quillmoor — Client');
    const rect = await s.windowRect();
    assert.deepEqual([rect.width, rect.height], [1180, 760]);
    const inner = await shellFn(s, 'window.inner_size');
    assert.deepEqual(inner.value, { width: 1180, height: 760 });
    const app = await Promise.all(['app.name', 'app.version', 'app.identifier'].map((fn) => shellFn(s, fn)));
    assert.deepEqual(app.map((r) => r.value), ['Quillmoor', '0.1.0', 'com.quillmoor.client']);
  });

  test('a command round trip keeps the value, with members in key order', async () => {
    const layout = { version: 1, layout: { z: [1, 2.5, 'é — ₨'], a: null }, openPanels: ['b', 'a'] };
    const saved = await command(s, 'workspace_save', { layout });
    assert.deepEqual(saved, { ok: true, value: null, raw: 'null' });
    const loaded = await command(s, 'workspace_load');
    assert.equal(loaded.ok, true);
    assert.deepEqual(loaded.value, layout);
    assert.equal(loaded.raw, '{"layout":{"a":null,"z":[1,2.5,"é — ₨"]},"openPanels":["b","a"],"version":1}');
  });

  test('rejections arrive as their plain text', async () => {
    const cases = [
      [{ kind: 'command', cmd: 'nope', args: {} }, 'Command nope not found'],
      [{ kind: 'command', cmd: 'Workspace_load', args: {} }, 'Command Workspace_load not found'],
      [{ kind: 'command', cmd: 'workspace_save', args: {} },
        'invalid args `layout` for command `workspace_save`: command workspace_save missing required key layout'],
      [{ kind: 'shell', fn: 'window.set_title', target: null, args: { title: 5 } },
        'invalid args `title` for command `window.set_title`: invalid type: integer `5`, expected a string'],
      [{ kind: 'shell', fn: 'window.set_decorations', target: null, args: {} },
        'window.set_decorations not allowed for window main'],
      [{ kind: 'shell', fn: 'window.title', target: 'no-such-window', args: {} }, 'window `no-such-window` not found'],
      [{ kind: 'shell', fn: 'opener.open_url', target: null, args: { url: 'file:///etc/passwd' } },
        'only http, https, mailto and tel links can be opened'],
      [{ kind: 'whatever' }, 'unknown message kind whatever'],
    ];
    for (const [message, text] of cases) {
      const reply = await post(s, message);
      assert.deepEqual([reply.ok, reply.error, reply.isError], [false, text, true], JSON.stringify(message));
    }
    const broken = await s.execute(`
      try { await window.__QM_IPC__.post('{"kind":'); return null; } catch (e) { return e.message; }`);
    assert.match(broken, /^invalid message: /);
  });

  test('the page cannot leave the application origin', async () => {
    await s.execute('location.href = "http://127.0.0.1:1/"; return true;');
    await s.execute('window.open("http://127.0.0.1:1/other", "_self"); return true;');
    await sleep(500);
    assert.equal(await s.url(), `${APP_PREFIX}index.html`);
    assert.equal(await s.execute('return window.__QM_IPC__.label;'), 'main');
    // Own pages still load; an unknown path is answered with the page itself.
    await s.navigate(`${APP_PREFIX}unknown/path?x=1`);
    assert.equal(await s.url(), `${APP_PREFIX}unknown/path?x=1`);
    assert.equal(await s.execute('return document.querySelector("#root") !== null;'), true);
    await s.navigate(`${APP_PREFIX}index.html`);
  });

  describe('with a second window', () => {
    let panelHandle;

    before(async () => {
      await s.switchTo(mainHandle);
      panelHandle = await openWindow(s, 'panel-x');
    });

    test('the new window is listed and scoped events reach the creator', async () => {
      const all = await shellFn(s, 'window.get_all');
      assert.deepEqual(all.value.sort(), ['main', 'panel-x']);
      assert.deepEqual((await shellFn(s, 'window.exists', { label: 'panel-x' })).value, true);
      assert.equal((await shellFn(s, 'window.title', {}, 'panel-x')).value, 'panel-x');
      const again = await shellFn(s, 'window.create', { label: 'panel-x', url: 'index.html' });
      assert.deepEqual(again, { ok: true, value: null, raw: 'null' });
      await shellFn(s, 'event.listen', { event: 'qm://error' });
      // The listener came after the first refusal, so ask once more.
      await shellFn(s, 'window.create', { label: 'panel-x', url: 'index.html' });
      const errors = await waitFor('qm://error', async () => {
        const found = await eventsNamed(s, 'qm://error');
        return found.length > 0 && found;
      });
      assert.deepEqual(errors.at(-1), { label: 'panel-x', error: 'a window with label `panel-x` already exists' });
      await s.switchTo(panelHandle);
      assert.equal(await s.execute('return window.__QM_IPC__.label;'), 'panel-x');
      await s.switchTo(mainHandle);
    });

    test('events emitted from one window reach both, in order', async () => {
      const count = 40;
      for (const h of [mainHandle, panelHandle]) {
        await s.switchTo(h);
        await recordEvents(s);
        assert.equal((await shellFn(s, 'event.listen', { event: 'e2e-order' })).ok, true);
      }
      await s.switchTo(panelHandle);
      // Fired without waiting, so the messages queue up together.
      await s.execute(`
        const sends = [];
        for (let n = 0; n < ${count}; n++) {
          sends.push(window.__QM_IPC__.post(JSON.stringify(
            { kind: 'shell', fn: 'event.emit', target: null, args: { event: 'e2e-order', payload: { n, z: 'last', a: 'first' } } })));
        }
        await Promise.all(sends);
        return true;`);
      for (const h of [mainHandle, panelHandle]) {
        await s.switchTo(h);
        const got = await waitFor(`${count} events`, async () => {
          const list = await eventsNamed(s, 'e2e-order');
          return list.length >= count && list;
        });
        assert.deepEqual(got.map((p) => p.n), [...Array(count).keys()]);
        const raw = await s.execute('return window.__e2eEvents.find(([n]) => n === "e2e-order")[1];');
        assert.equal(raw, '{"a":"first","n":0,"z":"last"}');
      }
      await s.switchTo(mainHandle);
    });

    test('the answer of a call arrives after the events the call published', async () => {
      await s.switchTo(panelHandle);
      await recordEvents(s);
      await shellFn(s, 'event.listen', { event: 'e2e-before-reply' });
      const seenAtReply = await s.execute(`
        const seen = [];
        for (let n = 0; n < 10; n++) {
          await window.__QM_IPC__.post(JSON.stringify(
            { kind: 'shell', fn: 'event.emit', target: null, args: { event: 'e2e-before-reply', payload: n } }));
          seen.push(window.__e2eEvents.filter(([name]) => name === 'e2e-before-reply').length);
        }
        return seen;`);
      assert.deepEqual(seenAtReply, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
      await s.switchTo(mainHandle);
    });

    test('an event reaches only listening windows, and unlisten stops it', async () => {
      await s.switchTo(mainHandle);
      await recordEvents(s);
      const id = (await shellFn(s, 'event.listen', { event: 'e2e-only-main' })).value;
      assert.equal(typeof id, 'number');
      await s.switchTo(panelHandle);
      await recordEvents(s);
      await shellFn(s, 'event.listen', { event: 'e2e-marker' });
      await shellFn(s, 'event.emit', { event: 'e2e-only-main', payload: 1 });
      await shellFn(s, 'event.emit_to', { target: 'panel-x', event: 'e2e-marker', payload: 'to-panel' });
      await waitFor('the marker', async () => (await eventsNamed(s, 'e2e-marker')).length === 1);
      assert.deepEqual(await eventsNamed(s, 'e2e-only-main'), []);
      await s.switchTo(mainHandle);
      await waitFor('the main-only event', async () => (await eventsNamed(s, 'e2e-only-main')).length === 1);
      await shellFn(s, 'event.unlisten', { event: 'e2e-only-main', id });
      await shellFn(s, 'event.listen', { event: 'e2e-marker' });
      await shellFn(s, 'event.emit', { event: 'e2e-only-main', payload: 2 });
      await shellFn(s, 'event.emit', { event: 'e2e-marker', payload: 'after' });
      await waitFor('the second marker', async () => (await eventsNamed(s, 'e2e-marker')).length === 1);
      assert.deepEqual(await eventsNamed(s, 'e2e-only-main'), [1]);
    });

    test('a localStorage write in one window raises storage in the other', async () => {
      await s.switchTo(panelHandle);
      await s.execute(`
        window.__e2eStorage = [];
        window.addEventListener('storage', (e) => window.__e2eStorage.push([e.key, e.newValue]));
        return true;`);
      await s.switchTo(mainHandle);
      const value = `v-${Date.now()}`;
      await s.execute(`localStorage.setItem('quillmoor.e2e.key', '${value}'); return true;`);
      await s.switchTo(panelHandle);
      const seen = await waitFor('the storage event', async () => {
        const list = await s.execute('return window.__e2eStorage;');
        return list.length > 0 && list;
      });
      assert.deepEqual(seen.at(-1), ['quillmoor.e2e.key', value]);
      assert.equal(await s.execute("return localStorage.getItem('quillmoor.e2e.key');"), value);
      await s.switchTo(mainHandle);
    });

    test('a window outside the permitted labels may call commands but no shell function', async () => {
      await s.switchTo(mainHandle);
      const reportHandle = await openWindow(s, 'report');
      await s.switchTo(reportHandle);
      const loaded = await command(s, 'workspace_load');
      assert.equal(loaded.ok, true);
      for (const fn of ['window.title', 'event.listen', 'window.create', 'app.name']) {
        const reply = await shellFn(s, fn, { event: 'x', label: 'y' });
        assert.deepEqual([reply.ok, reply.error], [false, `${fn} not allowed for window report`]);
      }
      // Aiming at a permitted window does not help either.
      const aimed = await shellFn(s, 'window.set_title', { title: 'hijacked' }, 'main');
      assert.deepEqual([aimed.ok, aimed.error], [false, 'window.set_title not allowed for window report']);
      await s.switchTo(mainHandle);
      assert.equal((await shellFn(s, 'window.title')).value, 'Quillmoor — Client');
      await shellFn(s, 'window.close', {}, 'report');
      await waitFor('report to close', async () => !(await shellFn(s, 'window.exists', { label: 'report' })).value);
    });

    test('a window that closes with calls in flight leaves the program working', async () => {
      await s.switchTo(mainHandle);
      const doomed = await openWindow(s, 'panel-z');
      await s.switchTo(doomed);
      await s.execute(`
        const ipc = window.__QM_IPC__;
        for (let n = 0; n < 20; n++) {
          ipc.post(JSON.stringify({ kind: 'command', cmd: 'oms_sse_stop', args: {} })).catch(() => {});
          ipc.post(JSON.stringify({ kind: 'shell', fn: 'event.emit', target: null, args: { event: 'e2e-x', payload: n } }));
        }
        ipc.post(JSON.stringify({ kind: 'shell', fn: 'window.close', target: null, args: {} }));
        return true;`).catch(() => {});
      await s.switchTo(mainHandle);
      await waitFor('panel-z to close', async () => !(await shellFn(s, 'window.exists', { label: 'panel-z' })).value);
      assert.deepEqual((await shellFn(s, 'window.get_all')).value.sort(), ['main', 'panel-x']);
      assert.equal((await command(s, 'oms_sse_stop')).ok, true);
    });

    test('window operations change what the queries report', async () => {
      await s.switchTo(mainHandle);
      assert.equal((await shellFn(s, 'window.set_size', { width: 640, height: 420, logical: true }, 'panel-x')).ok, true);
      assert.equal((await shellFn(s, 'window.set_position', { x: 300, y: 200 }, 'panel-x')).ok, true);
      assert.equal((await shellFn(s, 'window.set_title', { title: 'Two panels' }, 'panel-x')).ok, true);
      await waitFor('the new size', async () => {
        const size = (await shellFn(s, 'window.inner_size', {}, 'panel-x')).value;
        return size.width === 640 && size.height === 420;
      });
      await waitFor('the new position', async () => {
        const pos = (await shellFn(s, 'window.outer_position', {}, 'panel-x')).value;
        return pos.x === 300 && pos.y === 200;
      });
      assert.equal((await shellFn(s, 'window.title', {}, 'panel-x')).value, 'Two panels');
      assert.equal((await shellFn(s, 'window.scale_factor', {}, 'panel-x')).value, 1);
      const monitor = (await shellFn(s, 'window.current_monitor')).value;
      assert.deepEqual([monitor.size, monitor.position, monitor.scaleFactor],
        [{ width: 1920, height: 1080 }, { x: 0, y: 0 }, 1]);
      const cursor = (await shellFn(s, 'window.cursor_position')).value;
      assert.equal(typeof cursor.x, 'number');
      for (const icon of ['grabbing', 'copy', 'notAllowed', 'not-allowed', 'default']) {
        assert.equal((await shellFn(s, 'window.set_cursor_icon', { icon })).ok, true, icon);
      }
      const bad = await shellFn(s, 'window.set_cursor_icon', { icon: 'sparkles' });
      assert.deepEqual([bad.ok, bad.error], [false, 'unknown cursor icon: sparkles']);
      assert.equal((await shellFn(s, 'window.hide', {}, 'panel-x')).ok, true);
      assert.equal((await shellFn(s, 'window.is_visible', {}, 'panel-x')).value, false);
      assert.equal((await shellFn(s, 'window.show', {}, 'panel-x')).ok, true);
      assert.equal((await shellFn(s, 'window.is_visible', {}, 'panel-x')).value, true);
    });
  });
});
