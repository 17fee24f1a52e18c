// The fake PMEX gateway (qm-fake-pmex) for the end-to-end tests: REST calls, the market
// WebSocket and the control API on one 127.0.0.1 port.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { clickText, fill, waitForSelector } from '../lib/page.mjs';

const FAKE_PMEX = process.env.QM_FAKE_PMEX || (process.env.QM_PROGRAM && join(dirname(process.env.QM_PROGRAM), 'qm-fake-pmex'));

export const PMEX_PASSWORD = 'secret';
export const PMEX_ACCOUNT = '7730142';

export async function startFakePmex() {
  if (!FAKE_PMEX) throw new Error('QM_FAKE_PMEX or QM_PROGRAM must locate qm-fake-pmex');
  const child = spawn(FAKE_PMEX, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c; });
  const lines = createInterface({ input: child.stdout });
  const { port, baseUrl } = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`qm-fake-pmex did not start: ${stderr}`)), 10000);
    child.once('exit', (code) => reject(new Error(`qm-fake-pmex exited (${code}): ${stderr}`)));
    lines.on('line', (line) => {
      const m = /^listening port=(\d+) base=(\S+)$/.exec(line.trim());
      if (!m) return;
      clearTimeout(timer);
      resolve({ port: Number(m[1]), baseUrl: m[2] });
    });
  });
  const control = async (method, path, body) => {
    const res = await fetch(`http://127.0.0.1:${port}/__control/${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`control ${path}: ${JSON.stringify(json)}`);
    return json;
  };
  return {
    baseUrl,
    // {method, path (below /pmex), status, body, times, delayMs}
    script: (spec) => control('POST', 'script', spec),
    clearScripts: () => control('POST', 'clear-scripts', {}),
    dropStreams: () => control('POST', 'drop-streams', {}),
    refuseStreams: (on) => control('POST', 'refuse-streams', { on }),
    streams: () => control('GET', 'streams'),
    requests: () => control('GET', 'requests'),
    reset: () => control('POST', 'reset', {}),
    close() {
      child.stdin.end();
      child.kill('SIGTERM');
    },
  };
}

// From the exchange selection through the PMEX sign-in (against this gateway) to the terminal.
export async function signInPmex(s, gateway) {
  await waitForSelector(s, '#exchange-selection-screen', { timeout: 20000 });
  await clickText(s, '#exchange-selection-screen button', /Enter PMEX Market/);
  await waitForSelector(s, '#pmex-login-screen');
  await fill(s, '#pmex-account', PMEX_ACCOUNT);
  await fill(s, '#pmex-password', PMEX_PASSWORD);
  await clickText(s, '#pmex-login-screen button', /Advanced Settings/);
  await fill(s, '#pmex-login-screen input[type="url"]', gateway.baseUrl);
  await clickText(s, '#pmex-login-screen button', 'Sign In to PMEX');
  await waitForSelector(s, '[data-testid="pmex-terminal"]', { timeout: 20000 });
}
