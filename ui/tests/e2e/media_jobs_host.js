// An init script added after fake_page_host.js: the media tools of a desktop
// host, for the media panel's jobs in a plain Chromium. Every file under
// /usb is a 1920x1080 video for ffprobe except noise.mp4, which ffprobe
// refuses with its own text. Proxy encodes and HAP conversions run until
// cancelled; a cancelled encode answers only when the test calls
// window.__mediaJobs.release(), as a real ffmpeg takes a moment to go.
(() => {
  const host = window.__QIRO_HOST__;
  const plain = host.invoke.bind(host);
  const stopped = [];
  const jobs = { running: {}, started: [], cancels: [], release: () => stopped.splice(0).forEach((answer) => answer()) };
  window.__mediaJobs = jobs;
  const key = (command, args) => `${command}|${args.sourcePath}|${args.maxHeight ?? ""}|${args.proxyKind ?? args.targetKind ?? ""}`;
  const run = (command, args, text) =>
    new Promise((_, reject) => {
      jobs.started.push(key(command, args));
      jobs.running[key(command, args)] = () => stopped.push(() => reject(text));
    });
  const stop = (command, args) => {
    jobs.cancels.push(key(command, args));
    const running = jobs.running[key(command, args)];
    delete jobs.running[key(command, args)];
    running?.();
    return null;
  };
  const answers = {
    get_media_metadata: ({ sourcePath }) => {
      if (sourcePath.endsWith("noise.mp4"))
        throw `ffprobe failed: ${sourcePath}: Invalid data found when processing input\n[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d0c0a1b2c0] moov atom not found`;
      return { streams: [{ codec_type: "video", codec_name: "h264", width: 1920, height: 1080, pix_fmt: "yuv420p", avg_frame_rate: "30/1" }], format: { duration: "12.0", format_name: "mov,mp4,m4a,3gp,3g2,mj2" } };
    },
    detect_media_alpha_frame: () => false,
    get_existing_video_proxies: () => [],
    create_video_proxy: (args) => run("create_video_proxy", args, "video proxy was cancelled"),
    cancel_video_proxy: (args) => stop("create_video_proxy", args),
    optimize_video_to_hap: (args) => run("optimize_video_to_hap", args, "hap conversion was cancelled"),
    cancel_hap_conversion: (args) => stop("optimize_video_to_hap", args),
  };
  host.invoke = (command, args, options) => {
    const answer = answers[command];
    if (!answer) return plain(command, args, options);
    window.__fakeHostCalls.push({ command, args });
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
})();
