// An init script that stands in for the webview layer's page host, so the
// desktop start-up path runs in a plain Chromium. Calls are recorded in
// window.__fakeHostCalls.
(() => {
  const calls = [];
  const answers = {
    get_system_ram_bytes: 24 * 2 ** 30,
    set_decoder_cache_budget_bytes: null,
    get_system_fonts: ["  Noto Sans KR ", "DejaVu Sans", "Noto Sans KR"],
    preview_diagnostic_log: null,
  };
  window.__fakeHostCalls = calls;
  globalThis.isQiro = true;
  window.__QIRO_HOST__ = {
    invoke(command, args) {
      calls.push({ command, args: args instanceof Uint8Array ? Array.from(args) : args });
      return command in answers ? Promise.resolve(answers[command]) : Promise.reject(`Command ${command} not found`);
    },
    listen() {
      return Promise.resolve(() => {});
    },
    assetUrl(path) {
      return `http://127.0.0.1:1/token/${encodeURIComponent(path)}`;
    },
    dialog: {
      open: () => Promise.resolve(null),
      save: () => Promise.resolve(null),
      message: () => Promise.resolve(),
    },
    window: {
      minimize: () => Promise.resolve(),
      toggleMaximize: () => Promise.resolve(),
      close: () => Promise.resolve(),
      startDragging: () => Promise.resolve(),
    },
  };
  localStorage.setItem("qiro.startupDiagnostics", "1");
})();
