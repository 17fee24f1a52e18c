import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

import { defineConfig } from "vitest/config";

// Benchmarks run apart from the test suite: `../../scripts/bench-renders`.
export default defineConfig({
  plugins: [react()],
  test: {
    environment: "happy-dom",
    include: ["bench/**/*.bench.tsx"],
    root: fileURLToPath(new URL("..", import.meta.url)),
    testTimeout: 120_000,
  },
});
