// Undocked windows in the real program under a window manager: group windows owned by
// main, tab drags between windows with a real pointer, the drag ghost, an order ticket in
// its own window, and closing main with a group open.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { handleOf, removeDataDir, shellFn, startApp, waitFor } from './lib/harness.mjs';
import { clickText, dockTabs, enterDesignMode, fillLabelled, setStorage, signIn, waitForSelector, waitForText } from './lib/page.mjs';

const x = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' }).trim();
const xdo = (...args) => x('xdotool', ...args.map(String));

// A window manager, so that ownership, keep-above and move-drags behave as on a desktop.
function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  return wm;
}

function windowsNamed(name) {
  try {
    return xdo('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

function props(wid) {
  return x('xprop', '-id', wid, 'WM_TRANSIENT_FOR', '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS');
}

// The menus and other pop-ups on screen: mapped windows the window manager does not manage.
function popups() {
  return x('xwininfo', '-root', '-children').split('\n')
    .map((line) => line.match(/^\s+(0x[0-9a-f]+)/)?.[1]).filter(Boolean)
    .filter((id) => {
      try {
        const info = x('xwininfo', '-id', id);
        return /Map State: IsViewable/.test(info) && /Override Redirect State: yes/.test(info);
      } catch {
        return false; // gone meanwhile
      }
    });
}

async function rightClickShowsMenu(at) {
  const before = new Set(popups());
  xdo('mousemove', at.x, at.y);
  await sleep(100);
  xdo('click', 3);
  await sleep(600);
  const shown = popups().filter((id) => !before.has(id));
  if (shown.length) {
    xdo('key', 'Escape');
    await sleep(200);
  }
  return shown.length > 0;
}

async function labels(s) {
  return (await shellFn(s, 'window.get_all')).value;
}

async function groupLabelOf(s) {
  return waitFor('a group window', async () => (await labels(s)).find((l) => l.startsWith('group-')) ?? null);
}

// The screen point (physical pixels) of an element's centre, or of a fraction of it.
async function screenPoint(s, label, selector, fx = 0.5, fy = 0.5) {
  const inner = (await shellFn(s, 'window.inner_position', {}, label)).value;
  const scale = (await shellFn(s, 'window.scale_factor', {}, label)).value;
  const handle = await handleOf(s, label);
  const original = await s.currentHandle();
  await s.switchTo(handle);
  try {
    const r = await s.execute(`
      const el = [...document.querySelectorAll(args[0])].find((e) => e.getBoundingClientRect().width > 0);
      if (!el) return null;
      const b = el.getBoundingClientRect();
      return { x: b.left + b.width * args[1], y: b.top + b.height * args[2] };`, selector, fx, fy);
    assert.ok(r, `nothing matches ${selector} in ${label}`);
    return { x: Math.round(inner.x + r.x * scale), y: Math.round(inner.y + r.y * scale) };
  } finally {
    await s.switchTo(original);
  }
}

const tabSelector = (scope, title) => `${scope} .dv-tab:has(.workspace-tab-title[data-title="${title}"])`;

async function tagTabTitles(s) {
  await s.execute(`for (const t of document.querySelectorAll('.workspace-tab-title')) t.dataset.title = t.textContent;`);
}

// Presses on a point, moves there in small steps and lets go, as a hand would.
async function pointerDrag(from, to, { steps = 16, during } = {}) {
  xdo('mousemove', from.x, from.y);
  await sleep(80);
  xdo('mousedown', 1);
  await sleep(80);
  for (let i = 1; i <= steps; i += 1) {
    const px = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const py = Math.round(from.y + ((to.y - from.y) * i) / steps);
    xdo('mousemove', px, py);
    await sleep(30);
  }
  await sleep(400);
  if (during) await during();
  xdo('mouseup', 1);
  await sleep(300);
}

async function inWindow(s, label, body, ...args) {
  const handle = await handleOf(s, label);
  const original = await s.currentHandle();
  await s.switchTo(handle);
  try {
    return await s.execute(body, ...args);
  } finally {
    await s.switchTo(original);
  }
}

describe('undocked windows', () => {
  let fake;
  let feed;
  let wm;
  let app;
  let s;
  const dataDir = mkdtempSync(join(tmpdir(), 'qm-e2e-windows-'));

  before(async () => {
    wm = startWindowManager();
    await sleep(500);
    fake = await startFakeOms();
    feed = await startFeed();
    app = await startApp({ mode: 'attach', appData: dataDir });
    s = app.session;
    await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
    await fake.script({ target: 'engine', method: 'GET', path: '/v1/trading-status', status: 200, body: { permission: true, tradable: true }, times: 1 });
    await signIn(s, fake);
    await waitFor('the default tabs', async () => (await dockTabs(s)).flat().includes('Trade Log'), { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    await fake?.stop();
    await feed?.stop();
    wm?.kill('SIGTERM');
    removeDataDir(dataDir);
  });

  test('undocking opens a window owned by main, undecorated, at least 360 × 280', async () => {
    await tagTabTitles(s);
    await s.execute(`document.querySelector(args[0] + ' .panel-undock-btn').click();`, tabSelector('.workspace-host', 'Trade Log'));
    const label = await groupLabelOf(s);
    const [wid] = await waitFor('the Trade Log window', () => windowsNamed('Trade Log').length ? windowsNamed('Trade Log') : null);
    const [main] = windowsNamed('Quillmoor — Client');
    const p = props(wid);
    assert.match(p, new RegExp(`WM_TRANSIENT_FOR\\(WINDOW\\): window id # 0x0*${Number(main).toString(16)}`));
    // Motif hints: flags 0x2 (decorations) with decorations 0.
    assert.match(p, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    assert.match(p, /program specified minimum size: 360 by 280/);
    await waitForText(s, '.workspace-host', 'Market Watch');
    // Both windows change after the undock call returns: wait for each, then check it.
    const groupTabs = () => inWindow(s, label, `return [...document.querySelectorAll('.dv-tab .workspace-tab-title')].map((t) => t.textContent);`);
    await waitFor('Trade Log gone from main', async () => !(await dockTabs(s)).flat().includes('Trade Log')).catch(() => {});
    assert.equal((await dockTabs(s)).flat().includes('Trade Log'), false);
    await waitFor('the group window\'s tab', async () => (await groupTabs()).length > 0).catch(() => {});
    assert.deepEqual(await groupTabs(), ['Trade Log']);
  });

  test('a second undock joins the same group window: "2 panels"', async () => {
    await tagTabTitles(s);
    await s.execute(`document.querySelector(args[0] + ' .panel-undock-btn').click();`, tabSelector('.workspace-host', 'Activity Log'));
    await waitFor('the group title', () => windowsNamed('2 panels').length === 1);
    assert.equal((await labels(s)).filter((l) => l.startsWith('group-')).length, 1);
    const label = await groupLabelOf(s);
    await waitFor('two tabs there', async () =>
      (await inWindow(s, label, `return document.querySelectorAll('.dv-tab').length;`)) === 2);
    assert.equal(await inWindow(s, label, `return document.querySelector('.float-group-titlebar h2').textContent;`), '2 panels');
  });

  test('a main tab dragged onto the group window lands there; the ghost follows the cursor', async () => {
    const label = await groupLabelOf(s);
    // Side by side: a release over the source window itself never drops elsewhere.
    await shellFn(s, 'window.set_position', { x: 0, y: 0 }, 'main');
    await shellFn(s, 'window.set_position', { x: 1190, y: 120 }, label);
    await sleep(500);
    await tagTabTitles(s);
    const from = await screenPoint(s, 'main', tabSelector('.workspace-host', 'Outstanding Log'), 0.3, 0.5);
    const to = await screenPoint(s, label, '.dv-content-container');
    let ghostDuring = null;
    await pointerDrag(from, to, {
      during: async () => {
        // The ghost follows the cursor at −(28, 12) while the drag is outside main.
        ghostDuring = await waitFor('the ghost at the cursor', async () => {
          const visible = (await shellFn(s, 'window.is_visible', {}, 'tab-drag-ghost')).value;
          const at = (await shellFn(s, 'window.outer_position', {}, 'tab-drag-ghost')).value;
          return visible && at.x === to.x - 28 && at.y === to.y - 12 ? { visible, at } : null;
        }, { timeout: 3000 }).catch(() => null);
      },
    });
    assert.ok(ghostDuring, 'the ghost never reached the cursor');
    await waitFor('the panel in the group window', async () =>
      (await inWindow(s, label, `return document.querySelectorAll('.dv-tab').length;`)) === 3);
    assert.equal((await dockTabs(s)).flat().includes('Outstanding Log'), false);
    await waitFor('the group title', () => windowsNamed('3 panels').length === 1);
    // After the drop the ghost is hidden and parked off screen.
    await waitFor('the ghost hidden', async () => (await shellFn(s, 'window.is_visible', {}, 'tab-drag-ghost')).value === false);
    assert.deepEqual((await shellFn(s, 'window.outer_position', {}, 'tab-drag-ghost')).value, { x: -4000, y: -4000 });
  });

  test('a group tab dragged onto the right 28 % of a main panel docks to its right', async () => {
    const label = await groupLabelOf(s);
    await inWindow(s, label, `for (const t of document.querySelectorAll('.workspace-tab-title')) t.dataset.title = t.textContent; return true;`);
    const from = await screenPoint(s, label, tabSelector('.float-group-host', 'Outstanding Log'), 0.3, 0.5);
    const watch = `.workspace-host .dv-groupview:has(.workspace-tab-title[data-title="Market Watch"]) .dv-content-container`;
    await tagTabTitles(s);
    const to = await screenPoint(s, 'main', watch, 0.86, 0.5);
    await pointerDrag(from, to);
    await waitFor('the panel back in main', async () => (await dockTabs(s)).flat().includes('Outstanding Log'));
    const [watchBox, logBox] = await s.execute(`
      const group = (t) => [...document.querySelectorAll('.workspace-host .dv-groupview')].find((g) =>
        [...g.querySelectorAll('.workspace-tab-title')].some((e) => e.textContent === t));
      return ['Market Watch', 'Outstanding Log'].map((t) => { const b = group(t).getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top }; });`);
    assert.ok(Math.abs(logBox.left - watchBox.right) <= 2, JSON.stringify({ watchBox, logBox }));
    assert.notDeepEqual(await dockTabs(s).then((g) => g.find((t) => t.includes('Outstanding Log'))), null);
    assert.equal((await dockTabs(s)).find((g) => g.includes('Outstanding Log')).length, 1);
    await waitFor('the group title', () => windowsNamed('2 panels').length === 1);
  });

  test('Escape ends a drag without a drop and clears every mark', async () => {
    const label = await groupLabelOf(s);
    await tagTabTitles(s);
    const from = await screenPoint(s, 'main', tabSelector('.workspace-host', 'Message Window'), 0.3, 0.5);
    const to = await screenPoint(s, label, '.dv-content-container');
    await pointerDrag(from, to, {
      during: async () => {
        await waitFor('a drop mark in the group window', async () =>
          inWindow(s, label, `return Boolean(document.querySelector('.qm-cross-window-panel-drop, .qm-cross-window-drop-target'));`));
        xdo('key', 'Escape');
        await sleep(400);
        assert.equal(await inWindow(s, label, `return Boolean(document.querySelector('.qm-cross-window-panel-drop, .qm-cross-window-drop-target'));`), false);
        assert.equal((await shellFn(s, 'window.is_visible', {}, 'tab-drag-ghost')).value, false);
        assert.equal(await s.execute(`return localStorage.getItem('quillmoor.crossWindowTabDragSession');`), null);
      },
    });
    await sleep(300);
    assert.equal((await dockTabs(s)).flat().includes('Message Window'), true);
    assert.equal(await inWindow(s, label, `return document.querySelectorAll('.dv-tab').length;`), 2);
  });

  test('an order ticket in its own window sends an order to the engine', async () => {
    feed.quote('OGDC', 88.3, 88.35, 3400, 2900);
    feed.trade('OGDC', 88.32, 100);
    await waitForText(s, '.trading-toolbar-selection', 'OGDC', { timeout: 15000 });
    await fake.script({ target: 'engine', method: 'POST', path: '/v1/orders', status: 201, body: { order_id: 4712 }, times: 1 });
    await clickText(s, '.trading-toolbar button', 'B');
    const handle = await handleOf(s, 'order-ticket');
    const [wid] = await waitFor('the ticket window', () => windowsNamed('Buy — OGDC').length ? windowsNamed('Buy — OGDC') : null);
    assert.match(props(wid), /program specified minimum size: 360 by 280/);
    const mainHandle = await s.currentHandle();
    await s.switchTo(handle);
    try {
      await waitForText(s, '.order-window h2', 'Buy — OGDC');
      await fillLabelled(s, '.order-window', 'Volume', '100');
      await fillLabelled(s, '.order-window', 'Trading PIN', 'zq-pin-77');
      await clickText(s, '.order-window button', 'Submit order');
      await waitForText(s, '.order-ticket-flash.ok', 'Buy limit order accepted for OGDC.');
    } finally {
      await s.switchTo(mainHandle);
    }
    const sent = (await fake.requests('engine')).filter((r) => r.method === 'POST' && r.target === '/v1/orders');
    assert.equal(sent.length, 1);
    assert.equal(JSON.parse(sent[0].body).symbol, 'OGDC');
    // The main window shows no in-app copy of the ticket.
    assert.equal(await s.execute(`return document.querySelectorAll('.order-window').length;`), 0);
  });

  test('an order window asked for while it closes opens again', async () => {
    // The ticket of the test before is open: main closes it and at once asks for it again.
    const during = await s.execute(`
      const post = async (fn, args, target = null) =>
        JSON.parse(await window.__QM_IPC__.post(JSON.stringify({ kind: 'shell', fn, target, args })));
      await post('window.close', {}, 'order-ticket');
      const exists = await post('window.exists', { label: 'order-ticket' });
      const listed = (await post('window.get_all', {})).includes('order-ticket');
      [...document.querySelectorAll('.trading-toolbar button')].find((b) => b.textContent.trim() === 'B').click();
      return { exists, listed };`);
    // A closing window counts as gone.
    assert.deepEqual(during, { exists: false, listed: false });
    await sleep(1500);
    assert.equal((await shellFn(s, 'window.exists', { label: 'order-ticket' })).value, true);
    const handle = await handleOf(s, 'order-ticket');
    const mainHandle = await s.currentHandle();
    await s.switchTo(handle);
    try {
      await waitForText(s, '.order-window h2', 'Buy — OGDC');
    } finally {
      await s.switchTo(mainHandle);
    }
  });

  test('closing main with a group open exits 0; the next start opens main alone', async () => {
    await groupLabelOf(s);
    await s.closeWindow().catch(() => {});
    const outcome = await Promise.race([app.appState.done, sleep(8000).then(() => ({ timedOut: true }))]);
    assert.deepEqual([outcome.code, outcome.signal], [0, null], app.appState.stderr);
    await app.stop();

    app = await startApp({ mode: 'attach', appData: dataDir });
    s = app.session;
    await signIn(s, fake);
    assert.deepEqual(await labels(s), ['main']);
    assert.equal(await s.execute(`return localStorage.getItem('quillmoor.undockedPanels');`), '[]');
    // The panels that were in the group can be opened again in main.
    await tagTabTitles(s);
    assert.ok((await dockTabs(s)).flat().length > 0);
  });

  test('logging out closes the windows of the session: a group and an order ticket', async () => {
    const [title] = await waitFor('a tab in main', async () => (await dockTabs(s)).flat().filter((t) => t !== 'Market Watch'), { timeout: 20000 })
      .then((titles) => (titles.length ? titles : null));
    await tagTabTitles(s);
    await s.execute(`document.querySelector(args[0] + ' .panel-undock-btn').click();`, tabSelector('.workspace-host', title));
    await groupLabelOf(s);
    feed.quote('OGDC', 88.3, 88.35, 3400, 2900);
    await waitForText(s, '.trading-toolbar-selection', 'OGDC', { timeout: 15000 });
    await clickText(s, '.trading-toolbar button', 'B');
    await waitFor('the ticket window', () => windowsNamed('Buy — OGDC').length === 1);
    await clickText(s, '#logout-btn', 'Log out');
    await waitForSelector(s, '#exchange-selection-screen', { timeout: 10000 });
    await waitFor('only main left', async () => (await labels(s)).join() === 'main', { timeout: 5000 })
      .catch(async () => assert.fail(`still open: ${await labels(s)}`));
    assert.equal(await s.execute(`return localStorage.getItem('quillmoor.undockedPanels');`), '[]');
  });
});

describe('undocked windows in design mode', () => {
  let wm;
  let app;
  let s;
  const dataDir = mkdtempSync(join(tmpdir(), 'qm-e2e-windows-design-'));

  before(async () => {
    wm = startWindowManager();
    await sleep(500);
    app = await startApp({ mode: 'attach', appData: dataDir });
    s = app.session;
    await enterDesignMode(s);
    await waitFor('the default tabs', async () => (await dockTabs(s)).flat().includes('Trade Log'), { timeout: 20000 });
  });
  after(async () => {
    await app?.stop();
    wm?.kill('SIGTERM');
    removeDataDir(dataDir);
  });

  test('an undocked panel shows its tab and content in the group window, which stays responsive', async () => {
    await tagTabTitles(s);
    await s.execute(`document.querySelector(args[0] + ' .panel-undock-btn').click();`, tabSelector('.workspace-host', 'Trade Log'));
    const label = await groupLabelOf(s);
    await waitFor('the Trade Log window', () => windowsNamed('Trade Log').length === 1);
    // Each probe is a script run in the window: a page stuck in a loop never answers. A
    // new window on a busy machine may be slow to answer its first probes, so only a
    // window still silent at the deadline fails.
    let stuck = false;
    const seen = await waitFor('the panel in the group window', async () => {
      const r = await Promise.race([
        inWindow(s, label, `
          const tabs = [...document.querySelectorAll('.dv-tab .workspace-tab-title')].map((t) => t.textContent);
          const body = document.querySelector('.float-group-host .dv-content-container');
          return { tabs, content: body ? body.innerText.trim().length : 0 };`),
        sleep(3000).then(() => ({ stuck: true })),
      ]);
      stuck = r.stuck === true;
      return !stuck && r.tabs.length === 1 && r.content > 0 ? r : null;
    }, { timeout: 30000 }).catch((error) => {
      assert.equal(stuck, false, 'the group window stopped answering');
      throw error;
    });
    assert.deepEqual(seen.tabs, ['Trade Log']);
    assert.equal((await dockTabs(s)).flat().includes('Trade Log'), false);
  });

  test('a right-click shows no browser menu; over selected text it offers Copy alone', async () => {
    for (const selector of ['.qm-footer', '.qm-ticker', '.trading-toolbar']) {
      assert.equal(await rightClickShowsMenu(await screenPoint(s, 'main', selector, 0.5, 0.5)), false, selector);
    }
    const heading = '.qm-ticker-name';
    await s.execute(`getSelection().selectAllChildren(document.querySelector(args[0])); return true;`, heading);
    assert.equal(await rightClickShowsMenu(await screenPoint(s, 'main', heading)), true);
    assert.equal(await s.execute(`return getSelection().toString();`), 'KSE 100');
  });
});
