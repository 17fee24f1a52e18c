// The page's formatting table (web/src/format/cases.ts) built into one script with the
// front end's own Vite, so it can run inside the real web view. Evaluating the script
// defines `QmFormatCases` with `FORMAT_CASES` and `runFormatCases()`.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WEB = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'web');

export async function buildFormatCasesScript() {
  const require = createRequire(join(WEB, 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const outDir = await mkdtemp(join(tmpdir(), 'qm-e2e-format-'));
  try {
    await build({
      configFile: false,
      root: WEB,
      logLevel: 'silent',
      build: {
        outDir,
        emptyOutDir: true,
        minify: false,
        lib: { entry: join(WEB, 'src', 'format', 'cases.ts'), name: 'QmFormatCases', formats: ['iife'], fileName: () => 'cases.js' },
      },
    });
    return await readFile(join(outDir, 'cases.js'), 'utf8');
  } finally {
    await rm(outDir, { recursive: true, force: true });
  }
}
