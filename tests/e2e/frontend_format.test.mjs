// Money, numbers and the Pakistan clock inside the real web view, whose Intl comes from
// the system ICU and whose defaults follow the machine's LANG and TZ: the page's output
// must not.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { buildFormatCasesScript } from './lib/formatScript.mjs';
import { startApp, waitFor } from './lib/harness.mjs';
import { enterDesignMode, textOf } from './lib/page.mjs';

// 19:00:05 UTC is five seconds after midnight in Karachi (UTC+5).
const AFTER_MIDNIGHT = '2026-09-02T19:00:05Z';

const MACHINES = [
  { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', TZ: 'America/New_York' },
  { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', TZ: 'Pacific/Kiritimati' },
];

let script;
before(async () => {
  script = await buildFormatCasesScript();
});

for (const env of MACHINES) {
  describe(`on a machine with LANG=${env.LANG} and TZ=${env.TZ}`, () => {
    test('the formatting table prints what it expects', async () => {
      const app = await startApp({ env });
      try {
        const s = app.session;
        // The machine's own defaults really differ from the page's (otherwise this proves little).
        const machine = await s.execute('return Intl.DateTimeFormat().resolvedOptions().timeZone;');
        assert.equal(machine, env.TZ);
        const outcomes = await s.execute(`${script}\n;return QmFormatCases.runFormatCases();`);
        assert.ok(outcomes.length > 0);
        assert.deepEqual(outcomes.map((o) => [o.fn, o.args, o.actual]), outcomes.map((o) => [o.fn, o.args, o.expected]));
        const money = outcomes.find((o) => o.fn === 'formatMoney' && o.args[0] === 1234567.891);
        assert.equal(money.actual, '₨ 1,234,567.89');
      } finally {
        await app.stop();
      }
    });

    test('the status footer clock reads PKT 00:00:05 just after midnight', async () => {
      const app = await startApp({ env });
      try {
        const s = app.session;
        await enterDesignMode(s);
        // Stop the page's clock at the instant, for every later `new Date()` and Date.now().
        await s.execute(`
          const Real = Date;
          const at = Real.parse(args[0]);
          class Frozen extends Real {
            constructor(...a) { if (a.length === 0) super(at); else super(...a); }
            static now() { return at; }
          }
          window.Date = Frozen;
          return true;`, AFTER_MIDNIGHT);
        const shown = await waitFor('the footer clock', async () => {
          const text = await textOf(s, '.qm-foot-clock');
          return text === 'PKT 00:00:05' && text;
        }, { timeout: 5000 }).catch(async () => textOf(s, '.qm-foot-clock'));
        assert.equal(shown, 'PKT 00:00:05');
      } finally {
        await app.stop();
      }
    });
  });
}
