// Starts WebKitWebDriver and the program for one test file, with a fresh data folder,
// and talks to the page only through window.__QM_IPC__.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { descendants } from './procTree.mjs';
import { newSession } from './webdriver.mjs';

export const PROGRAM = process.env.QM_PROGRAM;
const DRIVER = process.env.QM_WEBDRIVER || '/usr/bin/WebKitWebDriver';
export const APP_PREFIX = 'quillmoor://localhost/';

if (!PROGRAM) throw new Error('QM_PROGRAM must name the quillmoor binary (run through tests/e2e/run.sh)');

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A killed program's web process may still be writing its storage while it dies.
export function removeDataDir(dir) {
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

export async function waitFor(what, probe, { timeout = 10000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

function track(child, name) {
  const state = { exited: false, code: null, signal: null, stderr: '' };
  state.done = new Promise((resolve) => {
    child.on('exit', (code, signal) => {
      Object.assign(state, { exited: true, code, signal });
      resolve(state);
    });
  });
  child.stderr?.on('data', (chunk) => {
    state.stderr += chunk;
    if (process.env.QM_E2E_VERBOSE) process.stderr.write(`[${name}] ${chunk}`);
  });
  return state;
}

async function waitForDriver(base, driver) {
  await waitFor('the WebDriver server', async () => {
    if (driver.exited) throw new Error(`WebKitWebDriver exited: ${driver.stderr}`);
    try {
      const res = await fetch(`${base}/status`);
      return res.ok;
    } catch {
      return false;
    }
  });
}

// Gone, or a zombie nobody has reaped yet: either way it writes nothing more.
function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] === 'Z';
  } catch {
    return true;
  }
}

function killTree(child, state) {
  if (child && !state.exited) child.kill('SIGKILL');
}

// mode "launch": the driver starts the program (the way WebDriver users run it).
// mode "attach": the test starts the program and owns it (its exit code, its stderr);
// the driver attaches through the program's inspector port.
// extraEnv: variables for the program (and the driver that may start it), e.g. LANG, TZ.
// program: another build of the program to start instead of QM_PROGRAM (benchmarks).
// attachAfterMs (attach mode): leave the program alone this long before the driver
// attaches, so a benchmark's start-up is not shared with the driver's session set-up.
export async function startApp({ mode = 'launch', appData, env: extraEnv = {}, program = PROGRAM, attachAfterMs = 0 } = {}) {
  const ownData = !appData;
  const dataDir = appData || mkdtempSync(join(tmpdir(), 'qm-e2e-'));
  const env = { ...process.env, ...extraEnv, APPDATA: dataDir };
  const driverPort = await freePort();
  const base = `http://127.0.0.1:${driverPort}`;
  let app = null;
  let appState = null;
  const driverArgs = [`--port=${driverPort}`, '--host=local'];
  if (mode === 'attach') {
    const inspectorPort = await freePort();
    app = spawn(program, ['--automation'], {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    appState = track(app, 'quillmoor');
    driverArgs.push(`--target=127.0.0.1:${inspectorPort}`);
    if (attachAfterMs > 0) await sleep(attachAfterMs);
  }
  const driver = spawn(DRIVER, driverArgs, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const driverState = track(driver, 'driver');
  const handle = {
    dataDir,
    app,
    appState,
    session: null,
    async stop() {
      if (this.session) await Promise.race([this.session.end(), sleep(3000)]);
      // A program the driver launched outlives a killed driver and keeps this file's pipes
      // open; the web and network processes outlive a killed program for a moment and may
      // still be writing into its data folder.
      const launched = [
        ...(driver && !driverState.exited ? descendants(driver.pid).slice(1) : []),
        ...(app && !appState.exited ? descendants(app.pid).slice(1) : []),
      ];
      killTree(app, appState || { exited: true });
      killTree(driver, driverState);
      for (const pid of launched) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // gone already
        }
      }
      await waitFor('the program\'s processes to end', async () => launched.every(ended), {
        timeout: 5000,
      }).catch(() => {});
      if (ownData) removeDataDir(dataDir);
    },
  };
  try {
    await waitForDriver(base, driverState);
    const options = mode === 'attach' ? {} : { binary: program, args: ['--automation'] };
    handle.session = await waitFor('a WebDriver session', async () => {
      try {
        return await newSession(base, options);
      } catch (error) {
        // Attaching races the program's start-up; launching does not.
        if (mode === 'attach' && !appState.exited) return null;
        throw error;
      }
    }, { timeout: 20000, interval: 200 });
    await waitFor('the main page', async () => (await handle.session.url()).startsWith(APP_PREFIX));
  } catch (error) {
    await handle.stop();
    throw error;
  }
  return handle;
}

// Sends one message through the bridge; resolves {ok: true, value} (the reply parsed)
// or {ok: false, error} (the rejection's plain text).
export async function post(session, message) {
  const text = typeof message === 'string' ? message : JSON.stringify(message);
  // A result member named "error" would read as a WebDriver failure, hence "rejection".
  const reply = await session.execute(`
    try {
      const reply = await window.__QM_IPC__.post(args[0]);
      return { ok: true, value: JSON.parse(reply), raw: reply };
    } catch (error) {
      return { ok: false, rejection: error && error.message, isError: error instanceof Error };
    }`, text);
  return reply.ok ? reply : { ok: false, error: reply.rejection, isError: reply.isError };
}

export const command = (session, cmd, args = {}) => post(session, { kind: 'command', cmd, args });
export const shellFn = (session, fn, args = {}, target = null) => post(session, { kind: 'shell', fn, target, args });

// Records every event the window receives, beside whatever listener the page set.
export function recordEvents(session) {
  return session.execute(`
    if (!window.__e2eEvents) {
      window.__e2eEvents = [];
      window.__QM_IPC__.observe((name, payload) => window.__e2eEvents.push([name, payload]));
    }
    return true;`);
}

export async function eventsNamed(session, name) {
  const all = await session.execute('return window.__e2eEvents || [];');
  return all.filter(([n]) => n === name).map(([, payload]) => JSON.parse(payload));
}

// The WebDriver handle of the window with this label.
export async function handleOf(session, label, { timeout = 10000 } = {}) {
  const original = await session.currentHandle();
  try {
    return await waitFor(`window ${label}`, async () => {
      for (const h of await session.handles()) {
        // A window that closed after the listing is no longer a candidate.
        if (!(await session.switchTo(h).then(() => true, () => false))) continue;
        const found = await session.execute('return window.__QM_IPC__ ? window.__QM_IPC__.label : null;').catch(() => null);
        if (found === label) return h;
      }
      return null;
    }, { timeout, interval: 100 });
  } finally {
    await session.switchTo(original).catch(() => {});
  }
}

// Opens a page window from the current window and waits for its "qm://created".
export async function openWindow(session, label, extra = {}) {
  await recordEvents(session);
  const listen = await shellFn(session, 'event.listen', { event: 'qm://created' });
  if (!listen.ok) throw new Error(`listen failed: ${listen.error}`);
  const created = await shellFn(session, 'window.create', {
    label, url: 'index.html', title: label, width: 480, height: 360, parent: 'main', ...extra,
  });
  if (!created.ok) throw new Error(`window.create failed: ${created.error}`);
  await waitFor(`qm://created for ${label}`, async () =>
    (await eventsNamed(session, 'qm://created')).some((p) => p.label === label));
  return handleOf(session, label);
}
