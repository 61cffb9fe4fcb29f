// An init script that stands in for the webview layer's page host, so the
// desktop path runs in a plain Chromium. Calls are recorded in
// window.__fakeHostCalls; window.__fakeHost holds what the test controls:
// the files on "disk", the next dialog answers and a failing save.
(() => {
  const calls = [];
  const control = {
    files: {},
    openAnswer: null,
    saveAnswer: null,
    // the error text save_project_file answers, or null
    saveError: null,
    dialogs: [],
  };
  const answers = {
    get_system_ram_bytes: () => 24 * 2 ** 30,
    set_decoder_cache_budget_bytes: () => null,
    get_system_fonts: () => ["  Noto Sans KR ", "DejaVu Sans", "Noto Sans KR"],
    preview_diagnostic_log: () => null,
    init_native_renderer: () => null,
    close_native_renderer: () => null,
    open_projection_output_window: ({ displayId }) => ({ label: `projection-output-${displayId.replace(/[^0-9A-Za-z]/g, "-")}`, displayId, width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1 }),
    close_projection_output_windows: () => null,
    update_native_timeline: () => null,
    get_native_diagnostics: () => ({ diagnosticsLockContended: false, cacheRanges: [] }),
    check_media_tools: () => ({ ffmpeg: true, ffprobe: true }),
    list_preset_media: () => [],
    restore_main_window: () => null,
    get_displays: () => [
      { id: "0:0:1920x1080", name: "Studio Left", width: 1920, height: 1080, x: 0, y: 0, scaleFactor: 1, isPrimary: true },
    ],
    media_path_exists: ({ path }) => path in control.files,
    load_project_file: ({ path }) => {
      if (!(path in control.files)) throw "No such file or directory (os error 2)";
      return control.files[path];
    },
    save_project_file: ({ path, contents }) => {
      if (control.saveError !== null) throw control.saveError;
      control.files[path] = contents;
      return null;
    },
  };
  window.__fakeHostCalls = calls;
  window.__fakeHost = control;
  window.__QIRO_HOST__ = {
    windowLabel: "main",
    invoke(command, args) {
      calls.push({ command, args: args instanceof Uint8Array ? Array.from(args) : args });
      const answer = answers[command];
      if (!answer) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen() {
      return Promise.resolve(() => {});
    },
    assetUrl(path) {
      return `http://127.0.0.1:1/token/${encodeURIComponent(path)}`;
    },
    dialog: {
      open: (options) => {
        control.dialogs.push({ kind: "open", options });
        return Promise.resolve(control.openAnswer);
      },
      save: (options) => {
        control.dialogs.push({ kind: "save", options });
        return Promise.resolve(control.saveAnswer);
      },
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
