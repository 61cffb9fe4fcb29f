// Builds the timeline harness page into QIRO_HARNESS_OUT; with
// QIRO_HARNESS_PROFILE=1 React's profiling build reports commit times.
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const profile = process.env.QIRO_HARNESS_PROFILE === "1";

export default defineConfig({
  root: import.meta.dirname,
  base: "./",
  plugins: [react()],
  logLevel: "warn",
  resolve: profile ? { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] } : {},
  build: {
    outDir: process.env.QIRO_HARNESS_OUT ?? "/tmp/qiro-timeline-harness",
    emptyOutDir: true,
    minify: true,
  },
});
