// Shared by the media tests: the saved ffprobe reports and refusal texts, a
// fake host that answers the media commands from them, and a fake element probe.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { TestHost } from "../host/test_host";
import type { ElementInfo, ElementProbe } from "./media_elements";
import type { ProbeReport } from "./metadata";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "media_tools");

export function probe_report(name: string): ProbeReport {
  return JSON.parse(readFileSync(join(fixtures, `${name}.ffprobe.json`), "utf8")) as ProbeReport;
}

/** The error text get_media_metadata answers for a file ffprobe refuses. */
export function probe_refusal(name: string): string {
  return readFileSync(join(fixtures, `${name}.ffprobe_error.txt`), "utf8");
}

function base_name(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/**
 * Answers get_media_metadata from the fixture of the path's file name (a
 * refusal text when there is one), the alpha probe from `alphaFrames`, and
 * read_image_file with a few bytes.
 */
export function media_host(options: { alphaFrames?: string[]; ffprobeMissing?: boolean } = {}): TestHost {
  return new TestHost()
    .on("get_media_metadata", (args) => {
      const name = base_name(String((args as { sourcePath: string }).sourcePath));
      if (options.ffprobeMissing) throw "failed to run ffprobe: No such file or directory (os error 2)";
      if (existsSync(join(fixtures, `${name}.ffprobe_error.txt`))) throw probe_refusal(name);
      return probe_report(name);
    })
    .on("detect_media_alpha_frame", (args) => (options.alphaFrames ?? []).includes(base_name(String((args as { sourcePath: string }).sourcePath))))
    .on("read_image_file", () => [137, 80, 78, 71]);
}

/** Answers by the URL; an absent entry is a failed load. */
export function fake_probe(byUrl: Record<string, ElementInfo> = {}, fallback: ElementInfo | null = null): ElementProbe & { urls: string[] } {
  const urls: string[] = [];
  const answer = (url: string) => {
    urls.push(url);
    return Promise.resolve(byUrl[url] ?? fallback);
  };
  return { urls, image: answer, media: (url) => answer(url) };
}
