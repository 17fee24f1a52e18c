import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

import quillmoor from "./lint/noRequestPaths.js";

export default tseslint.config(
  { ignores: ["node_modules", "../dist", "dist"] },
  {
    files: ["src/**/*.{ts,tsx}", "tests/**/*.ts", "bench/**/*.{ts,tsx}"],
    extends: [...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      // Unused names are the compiler's job (noUnusedLocals, noUnusedParameters).
      "@typescript-eslint/no-unused-vars": "off",
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
  },
  {
    // Views and feature modules reach the OMS and the engine through the services' named calls.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/services/**", "src/test/**", "src/**/*.test.{ts,tsx}"],
    plugins: { quillmoor },
    rules: { "quillmoor/no-request-paths": "error" },
  },
  {
    // Tests poke at loosely typed page and browser values.
    files: ["src/**/*.test.{ts,tsx}", "tests/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
);
