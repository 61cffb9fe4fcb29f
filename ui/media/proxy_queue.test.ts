import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileMediaItem, MediaItem } from "../project/model";
import { video_item } from "../project/test_fixtures";
import type { ProxyJobProgress } from "./media_jobs";
import { create_proxy_queue, probe_proxy_playable, PLAYABILITY_LIMIT_MS, type ProxyQueueDeps } from "./proxy_queue";

interface Call {
  command: string;
  args: Record<string, unknown>;
}

/**
 * A host whose create_video_proxy answers when the test says so, and whose
 * cancel_video_proxy makes the running encode answer that it was cancelled.
 */
function queue_host(options: { existing?: Record<string, number[]>; failCreate?: boolean; playable?: (url: string) => Promise<boolean> } = {}) {
  const calls: Call[] = [];
  const pending: (() => void)[] = [];
  const cancels = new Map<string, () => void>();
  const deps: ProxyQueueDeps = {
    isDesktop: () => true,
    assetUrl: (path) => `asset:${path}`,
    probePlayable: options.playable ?? (() => Promise.resolve(true)),
    invoke: <T,>(command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      if (command === "get_existing_video_proxies") {
        const heights = options.existing?.[`${args.proxyKind}:${args.sourcePath}`] ?? [];
        return Promise.resolve(heights.map((maxHeight) => ({ maxHeight, path: `/cache/${maxHeight}-existing` })) as T);
      }
      const name = `${args.proxyKind}:${args.maxHeight}:${args.sourcePath}`;
      if (command === "create_video_proxy") {
        return new Promise<T>((resolve, reject) => {
          cancels.set(name, () => reject("video proxy was cancelled"));
          pending.push(() => (options.failCreate ? reject("ffmpeg failed: no") : resolve(`/cache/${args.proxyKind}-${args.maxHeight}` as T)));
        });
      }
      if (command === "cancel_video_proxy") cancels.get(name)?.();
      return Promise.resolve(null as T);
    },
  };
  const flush = async () => {
    for (let round = 0; round < 200; round += 1) {
      await Promise.resolve();
      pending.splice(0).forEach((answer) => answer());
    }
  };
  // Lets the first waiting encode answer, and the queue go on to its next command.
  const answer_one = async () => {
    pending.shift()?.();
    for (let round = 0; round < 50; round += 1) await Promise.resolve();
  };
  return { deps, calls, flush, answer_one, created: () => calls.filter((c) => c.command === "create_video_proxy").map((c) => `${c.args.proxyKind} ${c.args.maxHeight}`) };
}

function recorder() {
  const updates: [string, Partial<MediaItem>][] = [];
  const published: ProxyJobProgress[][] = [];
  const held: number[] = [];
  return {
    updates,
    published,
    held,
    update: (path: string, patch: Partial<MediaItem>) => updates.push([path, patch]),
    publish: (jobs: ProxyJobProgress[], heldCount: number) => {
      published.push(jobs);
      held.push(heldCount);
    },
  };
}

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("proxy queue", () => {
  it("runs the editor and the playback job of a 1080-line video one after the other, shown as one entry", async () => {
    const host = queue_host();
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    const item = video_item("a");
    queue.enqueue_editor_proxies([item], r.update, r.publish);
    queue.enqueue_playback_proxies([item], [720, 360, 240], r.update, r.publish);
    expect(r.published.at(-1)).toEqual([{ path: item.path, name: item.name, status: "processing", totalTasks: 1, completedTasks: 0 }]);
    await host.flush();
    await queue.idle();
    expect(host.created()).toEqual(["editorStandard 240", "standard 720", "standard 360", "standard 240"]);
    expect(r.updates).toEqual([
      [item.path, { editorProxy240Path: "/cache/editorStandard-240", editorProxy240ObjectUrl: "asset:/cache/editorStandard-240", editorProxyStatus: "ready" }],
      [item.path, expect.objectContaining({ proxy720Path: "/cache/standard-720", proxy240ObjectUrl: "asset:/cache/standard-240", proxyStatus: "ready" })],
    ]);
    expect(r.published.at(-1)).toEqual([]);
  });

  it.each<[string, Partial<FileMediaItem>, number[], string[]]>([
    ["a 480-line video skips heights at or above its own", { height: 480 }, [720, 360, 240], ["editorStandard 240", "standard 360", "standard 240"]],
    ["a 240-line video gets nothing", { height: 240 }, [720, 360, 240], []],
    ["an alpha video gets alpha kinds", { height: 1080, hasAlpha: true }, [720], ["editorAlpha 240", "alpha 720"]],
    ["heights it already has are not asked again", { proxy720Path: "/old/720", editorProxy240Path: "/old/e" }, [720, 360], ["standard 360"]],
  ])("%s", async (_name, extra, heights, expected) => {
    const host = queue_host();
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    const item = video_item("a", extra);
    queue.enqueue_editor_proxies([item], r.update, r.publish);
    queue.enqueue_playback_proxies([item], heights, r.update, r.publish);
    await host.flush();
    await queue.idle();
    expect(host.created()).toEqual(expected);
  });

  it("reuses proxies already on disk without encoding", async () => {
    const host = queue_host({ existing: { "standard:/media/a.mp4": [720, 240] } });
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    queue.enqueue_playback_proxies([video_item("a")], [720, 360, 240], r.update, r.publish);
    await host.flush();
    await queue.idle();
    expect(host.created()).toEqual(["standard 360"]);
    expect(r.published.some((list) => list[0]?.completedTasks === 2)).toBe(true);
  });

  it("after a reset mid-job it deletes what it made and records nothing", async () => {
    const host = queue_host();
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    queue.enqueue_playback_proxies([video_item("a")], [720, 360], r.update, r.publish);
    await new Promise((resolve) => setTimeout(resolve, 0));
    queue.reset_proxy_queue();
    await host.flush();
    await queue.idle();
    expect(host.created()).toEqual(["standard 720"]);
    expect(host.calls.filter((c) => c.command === "delete_video_proxy_file").map((c) => c.args.proxyPath)).toEqual(["/cache/standard-720"]);
    expect(r.updates).toEqual([]);
    expect(r.published.at(-1)).toEqual([]);
  });

  it("gives up on a source and kind after two failures until the next reset", async () => {
    const host = queue_host({ failCreate: true });
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    const item = video_item("a");
    for (let attempt = 0; attempt < 3; attempt += 1) {
      queue.enqueue_playback_proxies([item], [360], r.update, r.publish);
      await host.flush();
      await queue.idle();
    }
    expect(host.created()).toEqual(["standard 360", "standard 360"]);
    expect(r.updates).toEqual([[item.path, { proxyStatus: "failed" }], [item.path, { proxyStatus: "failed" }]]);
    queue.reset_proxy_queue();
    queue.enqueue_playback_proxies([item], [360], r.update, r.publish);
    await host.flush();
    await queue.idle();
    expect(host.created()).toHaveLength(3);
  });

  it("a cancel stops the running encode, deletes what the job made, holds its sources back, and a resume queues them again", async () => {
    const host = queue_host();
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    const [a, b] = [video_item("a"), video_item("b")];
    // As the editor's watcher does: every update asks the queue again at once,
    // with the items as they are now.
    const items = new Map<string, FileMediaItem>([[a.path, a], [b.path, b]]);
    const update = (path: string, patch: Partial<MediaItem>) => {
      r.update(path, patch);
      items.set(path, { ...items.get(path)!, ...(patch as Partial<FileMediaItem>) });
      queue.enqueue_playback_proxies([...items.values()], [720, 360], update, r.publish);
    };
    queue.enqueue_playback_proxies([a, b], [720, 360], update, r.publish);
    // a's 720 proxy is made; its 360 one is being made.
    await new Promise((resolve) => setTimeout(resolve, 0));
    await host.answer_one();
    expect(host.created()).toEqual(["standard 720", "standard 360"]);
    queue.cancel_proxy_jobs(update);
    expect(host.calls.filter((c) => c.command === "cancel_video_proxy").map((c) => c.args)).toEqual([{ sourcePath: a.path, maxHeight: 360, proxyKind: "standard" }]);
    expect(r.published.at(-1)!.map((job) => [job.path, job.status])).toEqual([[a.path, "stopping"]]);
    expect(r.held.at(-1)).toBe(2);
    await host.flush();
    await queue.idle();
    expect(host.calls.filter((c) => c.command === "delete_video_proxy_file").map((c) => c.args.proxyPath)).toEqual(["/cache/standard-720"]);
    expect(r.updates).toEqual([[a.path, { proxyStatus: "none" }], [b.path, { proxyStatus: "none" }]]);
    expect(r.published.at(-1)).toEqual([]);
    // Held while nothing else changes, whatever the watcher asks.
    queue.enqueue_playback_proxies([a, b], [720, 360], r.update, r.publish);
    await host.flush();
    expect(host.created()).toHaveLength(2);
    queue.resume_proxy_jobs(update);
    expect(r.held.at(-1)).toBe(0);
    for (let round = 0; round < 5; round += 1) {
      await host.flush();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    await queue.idle();
    expect(host.created()).toEqual(["standard 720", "standard 360", "standard 720", "standard 360", "standard 720", "standard 360"]);
    expect(r.updates.slice(2, 4)).toEqual([[a.path, { proxyStatus: "pending" }], [b.path, { proxyStatus: "pending" }]]);
    expect(r.updates.slice(4).map(([path, patch]) => [path, (patch as Partial<FileMediaItem>).proxyStatus])).toEqual([[a.path, "ready"], [b.path, "ready"]]);
  });

  it("a proxy whose element never answers counts as unplayable after the limit, and the queue goes on", async () => {
    vi.useFakeTimers();
    const host = queue_host({ playable: (url) => probe_proxy_playable(url) });
    const queue = create_proxy_queue(host.deps);
    const r = recorder();
    const [a, b] = [video_item("a"), video_item("b")];
    queue.enqueue_playback_proxies([a, b], [360], r.update, r.publish);
    const settle = async (ms: number) => {
      for (let round = 0; round < 20; round += 1) {
        await vi.advanceTimersByTimeAsync(ms / 20);
        await host.flush();
      }
    };
    // jsdom's video element never loads metadata: the probe can only time out.
    await settle(PLAYABILITY_LIMIT_MS - 1000);
    expect(r.updates).toEqual([]);
    await settle(2 * PLAYABILITY_LIMIT_MS + 2000);
    await queue.idle();
    expect(r.updates).toEqual([
      [a.path, { proxy360Path: undefined, proxy360ObjectUrl: undefined, proxyStatus: "failed" }],
      [b.path, { proxy360Path: undefined, proxy360ObjectUrl: undefined, proxyStatus: "failed" }],
    ]);
  });
});
