import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// File names are fixed (no content hashes): the native build embeds ui/dist
// and a build check compares the produced set against a fixed list.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
        // One bundle: dynamic imports must not add files to the fixed set.
        codeSplitting: false,
      },
    },
  },
  server: { port: 5180, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules", "dist", "tests/e2e/**"],
    // Only a guard against a test that hangs: whole-editor renders and the
    // geometry sweeps take tens of seconds on a busy or two-core machine.
    testTimeout: 120000,
  },
});
