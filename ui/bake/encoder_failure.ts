// What an encoder that stopped says about why. A frame that cannot be
// written only tells that ffmpeg is gone ("Broken pipe"); ffmpeg's own
// reason (a full disk, a folder it may not write) is in the log that
// finishing answers as "ffmpeg failed: {log}".

const FRAME_WRITE_FAILURE = /^failed to write (native )?output bake frame: /;
const FFMPEG_FAILED = "ffmpeg failed: ";
// What ffmpeg reports besides its reason: the banner's headings, the
// statistics and its last word (the encoder's summary is left out apart).
const REPORTS = [
  /^ffmpeg version /,
  /^(Input|Output) #\d+, .*:$/,
  /^Stream mapping:$/,
  /^frame=/,
  /^video:/,
  /Last message repeated/,
  /^Conversion failed!?$/,
  /^Exiting normally/,
];

/** A failure text of a frame write into a streaming encoder. */
export function is_frame_write_failure(text: string): boolean {
  return FRAME_WRITE_FAILURE.test(text);
}

/** ffmpeg's reason in a finishing answer "ffmpeg failed: {log}": its last line that is no report; null where there is none. */
export function ffmpeg_failure_cause(text: string): string | null {
  if (!text.startsWith(FFMPEG_FAILED)) return null;
  const lines = text.slice(FFMPEG_FAILED.length).split(/\r\n|\r|\n/);
  for (let at = lines.length - 1; at >= 0; at -= 1) {
    const line = lines[at]!;
    // Indented lines belong to the banner and the stream listings.
    if (line.trim() === "" || /^\s/.test(line) || line.startsWith("[libx264 @")) continue;
    const body = line.replace(/^\[[^\]]* @ 0x[0-9a-f]+\]\s*/, "").trim();
    if (body !== "" && !REPORTS.some((pattern) => pattern.test(body))) return body;
  }
  return null;
}
