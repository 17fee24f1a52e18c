// Closing main: the pages get to save, every other window goes with it, exit code 0,
// and what the pages stored is there at the next start.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { command, openWindow, removeDataDir, startApp } from './lib/harness.mjs';

const dataDir = mkdtempSync(join(tmpdir(), 'qm-e2e-close-'));
after(() => removeDataDir(dataDir));

test('closing main with another window open saves, exits 0 and keeps local storage', async () => {
  const marker = `m-${Date.now()}`;
  const app = await startApp({ mode: 'attach', appData: dataDir });
  try {
    const s = app.session;
    const mainHandle = await s.currentHandle();
    await openWindow(s, 'group-g1');
    await s.switchTo(mainHandle);
    // Saves the way a page does: from its hide handler, through a synchronous command.
    await s.execute(`
      const marker = args[0];
      window.addEventListener('quillmoor:before-close', () => localStorage.setItem('quillmoor.e2e.persist', marker));
      document.addEventListener('visibilitychange', () => {
        if (document.visibilityState !== 'hidden') return;
        window.__QM_IPC__.post(JSON.stringify({ kind: 'command', cmd: 'workspace_save', args: { layout: { marker } } }));
      });
      return true;`, marker);
    await s.closeWindow().catch(() => {});
    const outcome = await Promise.race([
      app.appState.done,
      new Promise((resolve) => setTimeout(() => resolve({ timedOut: true }), 8000)),
    ]);
    assert.deepEqual([outcome.code, outcome.signal], [0, null], app.appState.stderr);
  } finally {
    await app.stop();
  }
  const file = join(dataDir, 'com.quillmoor.client', 'workspace_layout.json');
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { marker });

  const again = await startApp({ mode: 'attach', appData: dataDir });
  try {
    const s = again.session;
    assert.equal(await s.execute("return localStorage.getItem('quillmoor.e2e.persist');"), marker);
    assert.deepEqual((await command(s, 'workspace_load')).value, { marker });
  } finally {
    await again.stop();
  }
});
