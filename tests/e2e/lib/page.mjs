// Working the page the way a user does: find things by their texts and classes, click
// and type through WebDriver, and the sign-in paths that most tests start with.
import { waitFor } from './harness.mjs';
import { Key } from './webdriver.mjs';

// The visible text of the first element matching the selector, or null.
export function textOf(s, selector) {
  return s.execute('const el = document.querySelector(args[0]); return el ? el.textContent : null;', selector);
}

export function exists(s, selector) {
  return s.execute('return document.querySelector(args[0]) !== null;', selector);
}

export function waitForSelector(s, selector, options) {
  return waitFor(`element ${selector}`, () => exists(s, selector), options);
}

export function waitForGone(s, selector, options) {
  return waitFor(`${selector} to go`, async () => !(await exists(s, selector)), options);
}

// Waits until the element's text passes the test (a text to contain, or a RegExp).
export function waitForText(s, selector, expected, options) {
  const pass = (text) => text !== null && (expected instanceof RegExp ? expected.test(text) : text.includes(expected));
  return waitFor(`${selector} to read ${expected}`, async () => {
    const text = await textOf(s, selector);
    return pass(text) ? text : null;
  }, options);
}

// The element matching the selector whose trimmed text is exactly `text` (or matches it).
async function elementWithText(s, selector, text) {
  const want = text instanceof RegExp ? { source: text.source, flags: text.flags } : { text };
  let ref;
  try {
    ref = await s.execute(`
    const want = args[1];
    const match = want.source !== undefined ? (t) => new RegExp(want.source, want.flags).test(t) : (t) => t === want.text;
    return [...document.querySelectorAll(args[0])].find((el) => match(el.textContent.trim())) || null;`,
    selector, want);
  } catch (e) {
    // A re-render between finding the element and returning it: look again.
    if (e.code === 'stale element reference') return null;
    throw e;
  }
  return ref ? ref['element-6066-11e4-a52e-4f735466cecf'] : null;
}

export async function clickText(s, selector, text, options) {
  const element = await waitFor(`${selector} "${text}"`, () => elementWithText(s, selector, text), options);
  await s.click(element);
}

// Opens a panel from the View menu, or brings an open one (its item reads "Title ✓") to
// the front. The long menu scrolls, so the item is scrolled to and pressed in the page.
export async function openPanel(s, title) {
  await clickText(s, '.qm-view-menu button', 'View');
  await waitFor(`menu item ${title}`, () => s.execute(`
    const item = [...document.querySelectorAll('.qm-menu-item')].find((el) => /^(.*?)( ✓)?$/.exec(el.textContent.trim())[1] === args[0]);
    if (!item) return false;
    item.scrollIntoView({ block: 'center' });
    item.click();
    return true;`, title));
}

export async function click(s, selector, options) {
  await waitForSelector(s, selector, options);
  await s.click(await s.find(selector));
}

// Replaces the field's text so that the page sees the change as input, emptying included.
export async function fill(s, selector, value) {
  await waitForSelector(s, selector);
  await replaceText(s, await s.find(selector), value);
}

async function replaceText(s, element, value) {
  // A render between the clear and the typing puts the page's old text back: then again.
  for (let attempt = 0; attempt < 3; attempt++) {
    await s.clear(element);
    // Clearing alone sends the page no input; a typed and erased character does.
    await s.type(element, value === '' ? `x${Key.BACKSPACE}` : value);
    if ((await s.cmd('GET', `/element/${element}/property/value`)) === value) return;
  }
}

export function setStorage(s, entries) {
  return s.execute(`
    for (const [k, v] of Object.entries(args[0])) {
      if (v === null) localStorage.removeItem(k); else localStorage.setItem(k, v);
    }
    return true;`, entries);
}

// Starts listening to native stream events in this window and records them (beside the
// page's own listeners), so a test can see what the native side published.
export async function recordNative(s, names) {
  await s.execute(`
    if (!window.__e2eEvents) {
      window.__e2eEvents = [];
      window.__QM_IPC__.observe((name, payload) => window.__e2eEvents.push([name, payload]));
    }
    return true;`);
  for (const event of names) {
    await s.execute(`return window.__QM_IPC__.post(JSON.stringify(
      { kind: 'shell', fn: 'event.listen', target: null, args: { event: args[0] } }));`, event);
  }
}

// Records in the page every text an element shows from now on, so a test can check a state
// that lasts shorter than one WebDriver round trip on a loaded machine.
export async function recordTexts(s, selector) {
  await s.execute(`
    // Asked again at every change: the element may be drawn anew.
    const text = () => document.querySelector(args[0])?.textContent ?? '';
    window.__e2eTexts = [text()];
    new MutationObserver(() => window.__e2eTexts.push(text())).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`, selector);
}

export function recordedTexts(s) {
  return s.execute('return window.__e2eTexts || [];');
}

export async function nativeEvents(s, name) {
  const all = await s.execute('return window.__e2eEvents || [];');
  return all.filter(([n]) => n === name).map(([, payload]) => JSON.parse(payload));
}

export const SCREEN = {
  exchange: '#exchange-selection-screen',
  login: '#login-screen',
  workspace: '#workspace-screen',
};

export async function choosePsx(s) {
  await waitForSelector(s, SCREEN.exchange, { timeout: 20000 });
  await clickText(s, `${SCREEN.exchange} button`, /Enter PSX Market/);
  await waitForSelector(s, SCREEN.login);
}

// The sign-in form's fields, in the order the screen shows them.
export const LOGIN = {
  server: '#login-form input[type="url"]:not([required])',
  engine: '#login-form input[type="url"][required]',
  username: '#login-form input[autocomplete="username"]',
  password: '#login-form input[type="password"]',
};

export async function fillLogin(s, { serverUrl, engineUrl, username, password }) {
  if (serverUrl !== undefined) await fill(s, LOGIN.server, serverUrl);
  if (engineUrl !== undefined) await fill(s, LOGIN.engine, engineUrl);
  if (username !== undefined) await fill(s, LOGIN.username, username);
  if (password !== undefined) await fill(s, LOGIN.password, password);
}

// From the exchange selection through the OMS sign-in to the workspace.
export async function signIn(s, fake, { username = 'alice', password = 'secret' } = {}) {
  await choosePsx(s);
  await fillLogin(s, { serverUrl: fake.omsUrl, engineUrl: fake.engineUrl, username, password });
  await clickText(s, '#login-form button', 'Log in');
  await waitForSelector(s, SCREEN.workspace, { timeout: 20000 });
}

export async function enterDesignMode(s) {
  await choosePsx(s);
  await clickText(s, `${SCREEN.login} button`, 'Skip login — design mode');
  await waitForSelector(s, SCREEN.workspace);
}

// The panel ids of the docking view, per group in tab order, read from the tabs.
export function dockTabs(s) {
  return s.execute(`
    return [...document.querySelectorAll('.workspace-host .dv-groupview')].map((g) =>
      [...g.querySelectorAll('.dv-tab .workspace-tab-title')].map((t) => t.textContent));`);
}

export function activeTabTitle(s) {
  return s.execute(`
    const g = document.querySelector('.workspace-host .dv-groupview.dv-active-group');
    const t = g && g.querySelector('.dv-tab.dv-active-tab .workspace-tab-title');
    return t ? t.textContent : null;`);
}

// The rows of the terminal table inside the scope: {id, classes, cells: {column label: text}}.
export function tableRows(s, scope) {
  return s.execute(`
    const table = document.querySelector(args[0] + ' table');
    if (!table) return [];
    const labels = [...table.querySelectorAll('thead th')].map((th) => th.textContent.trim());
    return [...table.querySelectorAll('tbody tr[data-row-id]')].map((tr) => ({
      id: tr.getAttribute('data-row-id'),
      classes: tr.className,
      cells: Object.fromEntries([...tr.children].map((td, i) => [labels[i] || String(i), td.textContent])),
    }));`, scope);
}

// Types into the input or select that the label with this text (inside the scope) names.
export async function fillLabelled(s, scope, label, value) {
  const ref = await waitForElement(s, `label "${label}"`, `
    const label = [...document.querySelectorAll(args[0] + ' label')].find((l) => l.textContent.trim() === args[1]);
    return label ? (label.control || document.getElementById(label.htmlFor)) : null;`, scope, label);
  await replaceText(s, ref, value);
  return ref;
}

export function valueLabelled(s, scope, label) {
  return s.execute(`
    const label = [...document.querySelectorAll(args[0] + ' label')].find((l) => l.textContent.trim() === args[1]);
    const control = label && (label.control || document.getElementById(label.htmlFor));
    return control ? control.value : null;`, scope, label);
}

async function waitForElement(s, what, body, ...args) {
  const ref = await waitFor(what, () => s.execute(body, ...args));
  return ref['element-6066-11e4-a52e-4f735466cecf'];
}

// Runs fn with the session switched to the window of that label, then switches back.
export async function inWindow(s, label, fn) {
  const { handleOf } = await import('./harness.mjs');
  const handle = await handleOf(s, label);
  const back = await s.currentHandle();
  await s.switchTo(handle);
  try {
    return await fn();
  } finally {
    await s.switchTo(back);
  }
}

export async function waitForWindowGone(s, label) {
  const { shellFn, waitFor } = await import('./harness.mjs');
  await waitFor(`window ${label} closed`, async () => (await shellFn(s, 'window.exists', { label })).value === false);
}
