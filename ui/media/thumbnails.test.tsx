import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { project_with, sequence_with, video_clip, video_item } from "../project/test_fixtures";
import { I18nProvider } from "../i18n/I18nProvider";
import { MediaItemCard } from "./MediaItemCard";
import { SourceVideoPane } from "./SourceVideoPane";
import { create_sequence_thumbnails, THUMBNAIL_RENDER_LIMIT_MS } from "./sequence_thumbnails";
import { reset_thumbnail_queue_for_tests } from "./thumbnail_queue";

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

async function idle_rounds() {
  for (let round = 0; round < 10; round += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
}

describe("video card thumbnails", () => {
  it("a card whose proxy is pending spins even after its capture failed", async () => {
    vi.useFakeTimers();
    reset_thumbnail_queue_for_tests(() => Promise.resolve(null));
    const { container } = render(
      <I18nProvider>
        <MediaItemCard isSelected={false} item={video_item("v", { proxyStatus: "pending" })} onSelect={() => {}} />
      </I18nProvider>,
    );
    await idle_rounds();
    expect(container.querySelector(".media-thumb-badge")?.textContent).toBe("VIDEO");
    expect(container.querySelector(".media-spinner")).not.toBeNull();
  });

  it.each([
    ["a video", video_item("v"), (container: HTMLElement) => expect(container.querySelector("img")).toBeNull()],
    ["an image", video_item("i", { type: "image", name: "i.png" }), (container: HTMLElement) => fireEvent.error(container.querySelector("img")!)],
  ])("%s the page cannot load says so on its card, not as a dark picture", async (_name, item, fail) => {
    vi.useFakeTimers();
    reset_thumbnail_queue_for_tests(() => Promise.resolve("unloadable"));
    const { container } = render(
      <I18nProvider>
        <MediaItemCard isSelected={false} item={item} onSelect={() => {}} />
      </I18nProvider>,
    );
    await idle_rounds();
    fail(container);
    const card = container.querySelector<HTMLElement>(".media-item")!;
    expect(card.querySelector(".media-thumb-unloadable")?.textContent).toBe("Cannot load");
    expect(card.querySelector(".media-failure-mark")).not.toBeNull();
    expect(card.title.split("\n").at(-1)).toBe("QIRO could not load this file.");
  });

  it("the source viewer tells of a video it cannot load", () => {
    const { container } = render(
      <I18nProvider>
        <SourceVideoPane addButtonLabel="Create Surface" duration={20} inPoint={0} outPoint={20} item={video_item("v")} onAddAtCurrentTime={() => {}} onSetIn={() => {}} onSetOut={() => {}} />
      </I18nProvider>,
    );
    fireEvent.error(container.querySelector("video")!);
    expect(container.querySelector("video")).toBeNull();
    expect(container.querySelector(".source-video-empty")?.textContent).toBe("No source previewQIRO could not load this file.");
  });

  it("captures one at a time and skips a card that went away", async () => {
    vi.useFakeTimers();
    const urls: string[] = [];
    reset_thumbnail_queue_for_tests((url) => {
      urls.push(url);
      return Promise.resolve("data:image/png;base64,AA");
    });
    const card = (id: string) => <MediaItemCard key={id} isSelected={false} item={video_item(id)} onSelect={() => {}} />;
    const view = render(<I18nProvider>{[card("a"), card("b"), card("c")]}</I18nProvider>);
    view.rerender(<I18nProvider>{[card("a"), card("c")]}</I18nProvider>);
    await idle_rounds();
    expect(urls).toEqual(["asset://a", "asset://c"]);
    expect(view.container.querySelectorAll("img.media-thumb-image")).toHaveLength(2);
  });
});

describe("sequence thumbnails", () => {
  it("render again only when what the sequence shows changes", async () => {
    vi.useFakeTimers();
    const render_frame = vi.fn((_project: unknown, _sequence: unknown, _time: number) => Promise.resolve({ toDataURL: () => "data:image/jpeg;base64,AA" } as unknown as HTMLCanvasElement));
    const records: Record<string, unknown>[] = [];
    const thumbnails = create_sequence_thumbnails(render_frame, (next) => records.push(next));
    const project = project_with([sequence_with("s", [[video_clip("c", "v", 0, 4)]])], [video_item("v")]);
    thumbnails.update(project);
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(1);
    expect(render_frame.mock.calls[0]![2]).toBe(2);
    expect(records.at(-1)).toEqual({ s: { status: "ready", dataUrl: "data:image/jpeg;base64,AA" } });
    thumbnails.update({ ...project, name: "Renamed" });
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(1);
    const proxied = { ...project, mediaItems: project.mediaItems.map((item) => (item.id === "v" ? { ...item, proxy240ObjectUrl: "asset://v240" } : item)) };
    thumbnails.update(proxied);
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(2);
  });

  it("a project committed while the drag flag is still set is drawn once the drag ends", async () => {
    vi.useFakeTimers();
    const frame = { toDataURL: () => "data:image/jpeg;base64,AA" } as unknown as HTMLCanvasElement;
    const render_frame = vi.fn((_project: unknown, _sequence: unknown, _time: number) => Promise.resolve(frame));
    const thumbnails = create_sequence_thumbnails(render_frame, () => {});
    const project = project_with([sequence_with("s", [[video_clip("c", "v", 0, 4)]])], [video_item("v")]);
    thumbnails.update(project);
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(1);
    // A clip drag: previews and the commit all arrive before the class goes.
    document.body.classList.add("timeline-dragging");
    const moved = project_with([sequence_with("s", [[video_clip("c", "v", 2, 4)]])], [video_item("v")]);
    thumbnails.update(moved);
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(1);
    document.body.classList.remove("timeline-dragging");
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(2);
    expect(render_frame.mock.calls[1]![0]).toBe(moved);
  });

  it("a render that never delivers is marked failed, its renderer let go, and the next sequence still renders", async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const frame = { toDataURL: () => "data:image/jpeg;base64,AA" } as unknown as HTMLCanvasElement;
    const render_frame = vi.fn((_project: unknown, sequence: { id: string }) => (sequence.id === "stuck" ? new Promise<HTMLCanvasElement>(() => {}) : Promise.resolve(frame)));
    const records: Record<string, unknown>[] = [];
    const settled = vi.fn();
    const thumbnails = create_sequence_thumbnails(render_frame, (next) => records.push(next), settled);
    const clips = [[video_clip("c", "v", 0, 4)]];
    thumbnails.update(project_with([sequence_with("stuck", clips), sequence_with("next", clips)], [video_item("v")]));
    await idle_rounds();
    await act(() => vi.advanceTimersByTimeAsync(THUMBNAIL_RENDER_LIMIT_MS));
    await idle_rounds();
    expect(records.at(-1)).toEqual({ stuck: { status: "failed" }, next: { status: "ready", dataUrl: "data:image/jpeg;base64,AA" } });
    expect(settled).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith("Failed to capture sequence thumbnail:", expect.any(Error));
    warn.mockRestore();
  });

  it("once disposed, a render in flight publishes and settles nothing, and no further sequence renders", async () => {
    vi.useFakeTimers();
    let deliver: ((canvas: HTMLCanvasElement) => void) | null = null;
    const render_frame = vi.fn(() => new Promise<HTMLCanvasElement>((resolve) => (deliver = resolve)));
    const records: Record<string, unknown>[] = [];
    const settled = vi.fn();
    const thumbnails = create_sequence_thumbnails(render_frame, (next) => records.push(next), settled);
    const clips = [[video_clip("c", "v", 0, 4)]];
    thumbnails.update(project_with([sequence_with("first", clips), sequence_with("second", clips)], [video_item("v")]));
    await idle_rounds();
    expect(render_frame).toHaveBeenCalledTimes(1);
    const published = records.length;
    thumbnails.dispose();
    deliver!({ toDataURL: () => "data:image/jpeg;base64,AA" } as unknown as HTMLCanvasElement);
    await idle_rounds();
    expect(records).toHaveLength(published);
    expect(settled).not.toHaveBeenCalled();
    expect(render_frame).toHaveBeenCalledTimes(1);
  });
});
