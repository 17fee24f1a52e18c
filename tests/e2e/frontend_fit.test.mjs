// The workspace at the window sizes traders use, in the real program's web view: the
// active tab stays in its strip when a crowded group gets another tab, and Market
// Watch's profile row keeps its height, with the labels clear of its scroll bar, when a
// neighbouring tab closes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startApp, waitFor } from './lib/harness.mjs';
import { Key } from './lib/webdriver.mjs';
import { activeTabTitle, clickText, enterDesignMode, openPanel, waitForSelector } from './lib/page.mjs';

let app;
let s;

before(async () => {
  app = await startApp({ mode: 'launch' });
  s = app.session;
  await enterDesignMode(s);
  await waitForSelector(s, '.market-watch-tabs');
});
after(async () => {
  await app?.stop();
});

async function resize(width, height) {
  await s.cmd('POST', '/window/rect', { width, height });
  await waitFor(`a ${width} × ${height} page`, async () =>
    s.execute('return [window.innerWidth, window.innerHeight];').then(([w, h]) => w === width && h === height));
  await settle();
}

const settle = () => s.execute('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');

function profileRow() {
  return s.execute(`
    const r = document.querySelector('.market-watch-tabs');
    const box = r.getBoundingClientRect();
    const clientBottom = box.top + r.clientTop + r.clientHeight;
    const labels = [...r.querySelectorAll('.market-watch-tab')].map((t) => t.getBoundingClientRect());
    return {
      height: box.height,
      overflows: r.scrollWidth > r.clientWidth,
      covered: labels.filter((l) => l.bottom > clientBottom + 0.5).length,
    };`);
}

// The main group's active tab against its strip.
function mainTab() {
  return s.execute(`
    const g = [...document.querySelectorAll('.workspace-host .dv-groupview')]
      .find((el) => [...el.querySelectorAll('.workspace-tab-title')].some((t) => t.textContent === 'Market Watch'));
    const strip = g.querySelector('.dv-tabs-container');
    const tab = strip.querySelector(':scope > .dv-tab.dv-active-tab');
    const a = tab.getBoundingClientRect();
    const b = strip.getBoundingClientRect();
    return { title: tab.querySelector('.workspace-tab-title').textContent, inside: a.left >= b.left - 1 && a.right <= b.right + 1 };`);
}

function mainStripOverflows() {
  return s.execute(`
    return [...document.querySelectorAll('.workspace-host .dv-tabs-container')].some((strip) =>
      [...strip.querySelectorAll('.workspace-tab-title')].some((t) => t.textContent === 'Market Watch') && strip.scrollWidth > strip.clientWidth);`);
}

// Shows the tab's panel, then closes it with the tab's own button: Market Watch comes back.
async function closeTab(title) {
  await clickText(s, '.workspace-host .dv-tab .workspace-tab-title', title);
  await waitFor(`${title} active`, async () => (await activeTabTitle(s)) === title);
  await s.execute(`
    const tab = [...document.querySelectorAll('.workspace-host .dv-tab')]
      .find((t) => t.querySelector('.workspace-tab-title')?.textContent === args[0]);
    tab.querySelector('.workspace-tab-close').click();`, title);
  await waitFor(`${title} closed`, async () =>
    !(await s.execute(`return [...document.querySelectorAll('.workspace-tab-title')].some((t) => t.textContent === args[0]);`, title)));
  await settle();
}

describe('Market Watch profile row', () => {
  for (const [width, height] of [[1024, 700], [1600, 1000]]) {
    test(`stays 38 px with its labels clear of the scroll bar at ${width} × ${height}`, async () => {
      await clickText(s, '.trading-toolbar button', 'Restore Default Layout');
      await waitForSelector(s, '.market-watch-tabs');
      await resize(width, height);
      const before = await profileRow();
      assert.equal(before.height, 38);
      assert.equal(before.covered, 0);
      // A tab of its own group, then the Message Window below it.
      for (const title of ['Trade Log', 'Message Window']) {
        await closeTab(title);
        await waitForSelector(s, '.market-watch-tabs');
        await settle();
        assert.deepEqual(await profileRow(), before, `after closing ${title}`);
      }
    });
  }
});

test('a crowded group shows the tab just opened and the one chosen again, at 1024 × 700', async () => {
  await clickText(s, '.trading-toolbar button', 'Restore Default Layout');
  await waitForSelector(s, '.market-watch-tabs');
  await resize(1024, 700);
  for (const title of ['Dashboard', 'Markets', 'Accounts']) {
    await openPanel(s, title);
    await waitFor(`${title} active`, async () => (await activeTabTitle(s)) === title);
    await settle();
    assert.deepEqual(await mainTab(), { title, inside: true });
  }
  assert.equal(await mainStripOverflows(), true);
  // Ctrl+1 goes back to the first tab, scrolled out of sight by now.
  await s.keys([[Key.CONTROL, '1']]);
  await waitFor('Market Watch active', async () => (await activeTabTitle(s)) === 'Market Watch');
  await settle();
  assert.deepEqual(await mainTab(), { title: 'Market Watch', inside: true });
});
