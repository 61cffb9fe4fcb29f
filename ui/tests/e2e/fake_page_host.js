// An init script that stands in for the webview layer's page host, so the
// desktop path runs in a plain Chromium. Calls are recorded in
// window.__fakeHostCalls; window.__fakeHost holds what the test controls:
// the files on "disk", the next dialog answers and a failing save. Bake
// frames are kept as their size, pixel format and centre pixel (in RGB) in
// control.bakeFrames.
(() => {
  const calls = [];
  const control = {
    files: {},
    openAnswer: null,
    saveAnswer: null,
    // the error text save_project_file answers, or null
    saveError: null,
    dialogs: [],
    bakeFrames: [],
    // how long each bake frame write takes
    bakeWriteDelayMs: 0,
    // the window's close: "requests" counts the page's close requests, "destroyed" its end
    windowClose: { requests: 0, destroyed: false },
  };
  // The page's handlers of close requests, as the real host keeps them.
  const closeHandlers = new Set();
  const bakeSizes = {};
  const bakeFormats = {};
  // The centre pixel of a frame in the encoder's 4:2:0 layout, back in RGB (BT.601, limited range).
  const yuv420_centre_rgb = (bytes, width, height) => {
    const x = width >> 1;
    const y = height >> 1;
    const chroma = (width >> 1) * (height >> 1);
    const at = (y >> 1) * (width >> 1) + (x >> 1);
    const luma = 1.164 * (bytes[y * width + x] - 16);
    const u = bytes[width * height + at] - 128;
    const v = bytes[width * height + chroma + at] - 128;
    const level = (value) => Math.max(0, Math.min(255, Math.round(value)));
    return [level(luma + 1.596 * v), level(luma - 0.392 * u - 0.813 * v), level(luma + 2.017 * u)];
  };
  const answers = {
    get_system_ram_bytes: () => 24 * 2 ** 30,
    set_decoder_cache_budget_bytes: () => null,
    get_system_fonts: () => ["  Noto Sans KR ", "DejaVu Sans", "Noto Sans KR"],
    preview_diagnostic_log: () => null,
    init_native_renderer: () => null,
    close_native_renderer: () => null,
    pause_native_renderer: () => null,
    resume_native_renderer: () => null,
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
    prepare_output_bake: ({ projectId, outputId, width, height }) => {
      const directory = `/bakes/${projectId}/${outputId}`;
      bakeSizes[directory] = [width, height];
      return { directory, path: `${directory}/output.mp4` };
    },
    start_output_bake_encoder: ({ directory, pixelFormat }) => {
      bakeFormats[directory] = pixelFormat ?? "rgba";
      return `${directory}/output.mp4`;
    },
    write_output_bake_raw_frame: (bytes, { headers }) => {
      const directory = decodeURIComponent(headers["x-output-bake-directory"]);
      // As the host: a frame for a folder whose encoder has not started is refused.
      if (!(directory in bakeFormats)) throw "output bake encoder is not running";
      const [width, height] = bakeSizes[directory];
      const format = bakeFormats[directory];
      const at = ((height >> 1) * width + (width >> 1)) * 4;
      const rgb = format === "yuv420p" ? yuv420_centre_rgb(bytes, width, height) : [bytes[at], bytes[at + 1], bytes[at + 2]];
      control.bakeFrames.push({ directory, width, height, format, bytes: bytes.length, rgb });
      return new Promise((resolve) => setTimeout(() => resolve(null), control.bakeWriteDelayMs));
    },
    finish_output_bake_encoder: ({ directory }) => `${directory}/output.mp4`,
    cancel_output_bake_encoding: () => null,
    append_output_bake_profile_log: ({ directory }) => `${directory}/output-bake-profile.log`,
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
    invoke(command, args, options = {}) {
      // Raw bodies as large as a frame are recorded by their size.
      const recorded = args instanceof Uint8Array ? (args.length > 4096 ? { bytes: args.length } : Array.from(args)) : args;
      calls.push({ command, args: recorded });
      const answer = answers[command];
      if (!answer) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(answer(args, options));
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
      // A request reaches the page's handlers while there are any, else the window goes.
      close: () => {
        control.windowClose.requests += 1;
        if (closeHandlers.size === 0) control.windowClose.destroyed = true;
        for (const handler of closeHandlers) handler();
        return Promise.resolve();
      },
      destroy: () => {
        control.windowClose.destroyed = true;
        return Promise.resolve();
      },
      onCloseRequested: (handler) => {
        closeHandlers.add(handler);
        return Promise.resolve(() => closeHandlers.delete(handler));
      },
      startDragging: () => Promise.resolve(),
    },
  };
  localStorage.setItem("qiro.startupDiagnostics", "1");
})();
