// The docking workspace in the real program: opening panels from the View menu and the
// trading toolbar, closing with Ctrl+W into the recently closed list, and the same layout
// after the program is closed and started again.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startFakeOms } from './fakes/oms.mjs';
import { startFeed } from './fakes/feed.mjs';
import { removeDataDir, startApp, waitFor } from './lib/harness.mjs';
import { Key } from './lib/webdriver.mjs';
import { activeTabTitle, clickText, dockTabs, openPanel, setStorage, signIn, waitForSelector } from './lib/page.mjs';

const DEFAULT_LAYOUT = [
  ['Market Watch', 'Trade Log', 'Outstanding Log', 'Activity Log', 'Scrip Browse'],
  ['Message Window'],
  ['Market Depth By Order', 'Market Depth By Price'],
];

const sorted = (groups) => groups.map((g) => [...g]).sort((a, b) => a[0].localeCompare(b[0]));

let fake;
let feed;
const dataDir = mkdtempSync(join(tmpdir(), 'qm-e2e-workspace-'));
const layoutFile = join(dataDir, 'com.quillmoor.client', 'workspace_layout.json');

before(async () => {
  fake = await startFakeOms();
  feed = await startFeed();
});
after(async () => {
  await fake?.stop();
  await feed?.stop();
  removeDataDir(dataDir);
});

async function openViewMenu(s) {
  await clickText(s, '.qm-view-menu button', 'View');
  await waitForSelector(s, '.qm-menu');
}

// The "Recently closed" items of the View menu, in menu order (the menu is left open).
async function recentlyClosed(s) {
  await openViewMenu(s);
  return s.execute(`
    const items = [...document.querySelectorAll('.qm-menu > .qm-menu-heading ~ .qm-menu-item')];
    return items.map((el) => el.textContent).filter((t) => t.startsWith('+ '));`);
}

// A press outside the menu closes it.
async function closeMenu(s) {
  await s.click(await s.find('.qm-mode-badge'));
  await waitFor('the menu to close', async () => !(await s.execute("return document.querySelector('.qm-menu') !== null;")));
}

// The tab lists of the saved grid's groups, leaf by leaf from the root.
function leafViews(node) {
  if (!node || typeof node !== 'object') return [];
  if (node.type === 'leaf') return [node.data.views];
  return (node.data || []).flatMap(leafViews);
}

async function activate(s, title) {
  await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', title);
  await waitFor(`${title} active`, async () => (await activeTabTitle(s)) === title);
}

async function signedIn(app) {
  const s = app.session;
  await setStorage(s, { 'quillmoor.mdgwFeedUrl': feed.url });
  await signIn(s, fake);
  await waitForSelector(s, '.workspace-host .dv-tab');
  return s;
}

function savedRecord() {
  return JSON.parse(readFileSync(layoutFile, 'utf8'));
}

test('panels opened and closed, the program closed and started again: the same layout', async () => {
  let shown;
  const first = await startApp({ mode: 'attach', appData: dataDir });
  try {
    const s = await signedIn(first);
    assert.deepEqual(sorted(await dockTabs(s)), sorted(DEFAULT_LAYOUT));
    assert.equal(await activeTabTitle(s), 'Market Watch');
    // The first save of a run writes the layout that is shown.
    await waitFor('the first save', () => existsSync(layoutFile));
    assert.deepEqual(savedRecord().closedPanels, []);
    assert.deepEqual(await recentlyClosed(s), []);
    await closeMenu(s);

    // From the View menu: a panel of the application group joins the main group.
    await openPanel(s, 'Dashboard');
    await waitFor('Dashboard', async () => (await dockTabs(s)).some((g) => g.includes('Dashboard')));
    await openViewMenu(s);
    assert.equal(await s.execute(`return [...document.querySelectorAll('.qm-menu-item.is-open')].map((e) => e.textContent).includes('Dashboard ✓');`), true);
    await closeMenu(s);

    // Ctrl+W closes the active panel into the recently closed list, most recent first.
    for (const title of ['Message Window', 'Market Depth By Price', 'Trade Log']) {
      await activate(s, title);
      await s.keys([[Key.CONTROL, 'w']]);
      await waitFor(`${title} closed`, async () => !(await dockTabs(s)).flat().includes(title));
    }
    assert.deepEqual(await recentlyClosed(s), ['+ Trade Log', '+ Market Depth By Price', '+ Message Window']);
    await closeMenu(s);

    // The toolbar's depth button brings its panel back beside the other depth panel.
    await clickText(s, '.trading-toolbar button', 'MDP');
    await waitFor('depth by price', async () =>
      (await dockTabs(s)).some((g) => g.includes('Market Depth By Order') && g.includes('Market Depth By Price')));
    // Ctrl+Shift+T reopens the last closed panel.
    await s.keys([[Key.CONTROL, Key.SHIFT, 't']]);
    await waitFor('Trade Log back', async () => (await dockTabs(s)).flat().includes('Trade Log'));
    assert.deepEqual(await recentlyClosed(s), ['+ Message Window']);
    await closeMenu(s);

    // A change made just before the window closes must still reach the file.
    await activate(s, 'Dashboard');
    shown = (await dockTabs(s)).map((g) => g.filter((t) => t !== 'Dashboard'));
    await s.keys([[Key.CONTROL, 'w']]);
    await s.closeWindow().catch(() => {});
    const outcome = await Promise.race([
      first.appState.done,
      new Promise((resolve) => setTimeout(() => resolve({ timedOut: true }), 10000)),
    ]);
    assert.deepEqual([outcome.code, outcome.signal], [0, null], first.appState.stderr);
  } finally {
    await first.stop();
  }

  const record = savedRecord();
  assert.equal(record.version, 1);
  assert.deepEqual(record.closedPanels, ['dashboard', 'message-window']);
  assert.deepEqual(Object.keys(record.layout.panels).sort(),
    ['activity-log', 'market-depth-order', 'market-depth-price', 'market-watch', 'outstanding-log', 'scrip-browse', 'trade-log']);
  assert.deepEqual([...record.openPanels].sort(), Object.keys(record.layout.panels).sort());
  assert.equal(record.layout.grid.orientation, 'HORIZONTAL');
  assert.match(record.updatedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  // Written by native code: two-space indent, members in key order, no final line feed.
  const text = readFileSync(layoutFile, 'utf8');
  assert.equal(text, JSON.stringify(record, null, 2));
  assert.deepEqual(Object.keys(record), ['activePanel', 'closedPanels', 'layout', 'openPanels', 'updatedAt', 'version']);

  const second = await startApp({ mode: 'attach', appData: dataDir });
  try {
    const s = await signedIn(second);
    assert.deepEqual(sorted(await dockTabs(s)), sorted(shown.filter((g) => g.length > 0)));
    assert.equal(await activeTabTitle(s), record.layout.panels[record.activePanel].title);
    // The start saves what it restored: the same groups in the same places.
    const again = await waitFor('the first save of the second run', () => {
      const r = savedRecord();
      return r.updatedAt !== record.updatedAt && r;
    });
    assert.deepEqual(leafViews(again.layout.grid.root), leafViews(record.layout.grid.root));
    assert.deepEqual(again.closedPanels, record.closedPanels);
    assert.deepEqual(await recentlyClosed(s), ['+ Dashboard', '+ Message Window']);
    await closeMenu(s);
    // The browser copy follows the file.
    const copy = JSON.parse(await s.execute("return localStorage.getItem('quillmoor.workspaceLayout');"));
    assert.deepEqual(copy.closedPanels, ['dashboard', 'message-window']);
  } finally {
    await second.stop();
  }
});

test('a saved layout naming an unknown panel restores the rest of it', async () => {
  const app = await startApp({ mode: 'attach' });
  try {
    const s = app.session;
    // The layout of another build: one panel this build does not know, active in its group.
    const layout = {
      grid: {
        root: {
          type: 'branch',
          data: [
            { type: 'leaf', data: { views: ['market-watch', 'no-such-panel'], activeView: 'no-such-panel', id: '1' }, size: 800 },
            { type: 'leaf', data: { views: ['trade-log'], activeView: 'trade-log', id: '2' }, size: 400 },
          ],
          size: 700,
        },
        width: 1200,
        height: 700,
        orientation: 'HORIZONTAL',
      },
      panels: {
        'market-watch': { id: 'market-watch', contentComponent: 'marketWatch', title: 'Market Watch' },
        'no-such-panel': { id: 'no-such-panel', contentComponent: 'nothing', title: 'Gone' },
        'trade-log': { id: 'trade-log', contentComponent: 'tradeLog', title: 'Trade Log' },
      },
      activeGroup: '1',
    };
    const record = {
      version: 1, layout, openPanels: ['market-watch', 'no-such-panel', 'trade-log'],
      closedPanels: ['no-such-panel'], activePanel: 'no-such-panel', updatedAt: new Date().toISOString(),
    };
    const saved = await s.execute(`return window.__QM_IPC__.post(JSON.stringify(
      { kind: 'command', cmd: 'workspace_save', args: { layout: args[0] } }));`, record);
    assert.equal(saved, 'null');
    await signedIn(app);
    assert.deepEqual(sorted(await dockTabs(s)), sorted([['Market Watch'], ['Trade Log']]));
    assert.equal(await activeTabTitle(s), 'Market Watch');
    // The first save of the run writes what is shown, without the unknown panel.
    const file = join(app.dataDir, 'com.quillmoor.client', 'workspace_layout.json');
    const now = await waitFor('the pruned layout saved', () => {
      const r = JSON.parse(readFileSync(file, 'utf8'));
      return !('no-such-panel' in r.layout.panels) && r;
    });
    assert.deepEqual(Object.keys(now.layout.panels).sort(), ['market-watch', 'trade-log']);
    // An unknown id among the recently closed is listed nowhere.
    assert.deepEqual(await recentlyClosed(s), []);
  } finally {
    await app.stop();
  }
});
