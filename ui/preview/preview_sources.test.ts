import { describe, expect, it } from "vitest";
import type { ActiveVisualClip } from "../project/active_clips";
import type { FileMediaItem } from "../project/model";
import { video_item } from "../project/test_fixtures";
import { translator } from "../i18n/translate";
import { alpha_proxy_warning, describe_preview_source, preview_source_candidates } from "./preview_sources";

const proxies = { proxyStatus: "ready", proxy720ObjectUrl: "p720", proxy360ObjectUrl: "p360", proxy240ObjectUrl: "p240" } as const;
const alphaProxies = { hasAlpha: true, alphaProxyStatus: "ready", alphaProxy720ObjectUrl: "a720", alphaProxy360ObjectUrl: "a360", alphaProxy240ObjectUrl: "a240" } as const;

describe("preview_source_candidates", () => {
  it.each([
    ["an image: its own address", { type: "image" }, "full", false, ["asset://v"]],
    ["no ready proxies: own", { proxyStatus: "pending", proxy720ObjectUrl: "p720" }, "720p", false, ["asset://v"]],
    ["full quality prefers the file", proxies, "full", false, ["asset://v", "p720", "p360", "p240"]],
    ["full quality with alpha prefers the proxies", alphaProxies, "full", false, ["a720", "a360", "a240", "asset://v"]],
    ["720p", proxies, "720p", false, ["p720", "p360", "p240", "asset://v"]],
    ["360p", proxies, "360p", false, ["p360", "p720", "p240", "asset://v"]],
    ["240p", proxies, "240p", false, ["p240", "p360", "asset://v"]],
    ["an alpha WebM plays only itself", { ...alphaProxies, path: "/m/v.WEBM" }, "720p", false, ["asset://v"]],
    ["seeking with the editor proxy", { ...proxies, editorProxyStatus: "ready", editorProxy240ObjectUrl: "e240" }, "full", true, ["e240", "asset://v"]],
    ["seeking past a failed editor proxy", { ...proxies, editorProxyStatus: "failed", editorProxy240ObjectUrl: "e240" }, "full", true, ["asset://v"]],
  ] as const)("%s", (_name, extra, quality, seeking, wanted) => {
    expect(preview_source_candidates(video_item("v", extra as Partial<FileMediaItem>), quality, seeking, true)).toEqual(wanted);
  });
});

const active = (id: string, item: FileMediaItem): ActiveVisualClip => ({ clip: { id, type: "video" }, mediaItem: item }) as unknown as ActiveVisualClip;

describe("overlay texts", () => {
  const t = translator("en");
  it("merges equal labels and counts the videos", () => {
    const a = video_item("a", proxies);
    const b = video_item("b");
    expect(describe_preview_source([], "720p", false, false, false, t)).toBe("No video");
    expect(describe_preview_source([active("1", a)], "720p", false, false, false, t)).toBe("Proxy 720p");
    expect(describe_preview_source([active("1", a), active("2", a), active("3", b)], "720p", false, false, false, t)).toBe("Proxy 720p x 2 + Original video (3 videos)");
    expect(describe_preview_source([active("1", a)], "720p", false, false, false, translator("ko"))).toBe("프록시 720p");
  });

  it("warns while alpha videos play from their own file", () => {
    const pending = video_item("p", { hasAlpha: true, alphaProxyStatus: "pending" });
    const failed = video_item("f", { hasAlpha: true, alphaProxyStatus: "failed" });
    expect(alpha_proxy_warning([active("1", pending)], "full", false, false)).toBe("Alpha proxy pending; preview uses original WebView media");
    expect(alpha_proxy_warning([active("1", pending), active("2", failed)], "full", false, false)).toBe("Alpha proxy failed on 2 videos; preview uses original WebView media");
    expect(alpha_proxy_warning([active("1", video_item("r", alphaProxies))], "full", false, false)).toBeNull();
  });
});
