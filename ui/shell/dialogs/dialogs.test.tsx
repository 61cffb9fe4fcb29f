import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TestHost, install_test_host } from "../../host/test_host";
import { I18nProvider } from "../../i18n/I18nProvider";
import { AboutDialog, MAKER_URL } from "./AboutDialog";
import { NewProjectDialog } from "./NewProjectDialog";
import { SettingsDialog, type SettingsDialogProps } from "./SettingsDialog";
import { eventually } from "../../project/test_wait";

let uninstall: () => void = () => {};
afterEach(() => {
  cleanup();
  uninstall();
  uninstall = () => {};
  vi.restoreAllMocks();
  localStorage.clear();
});

const inI18n = (node: React.ReactNode) => render(<I18nProvider>{node}</I18nProvider>);

describe("About", () => {
  it("in the program the maker's link opens outside it, and a failure is only logged", async () => {
    const host = new TestHost().on("open_external_url", () => {
      throw "external URL is not allowed";
    });
    uninstall = install_test_host(host);
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    inI18n(<AboutDialog onClose={() => {}} />);
    const link = screen.getByRole("link", { name: /Made By/ });
    expect(link.getAttribute("href")).toBe(MAKER_URL);
    expect(fireEvent.click(link)).toBe(false);
    expect(host.callsOf("open_external_url")[0]!.args).toEqual({ url: MAKER_URL });
    await eventually(() => expect(logged).toHaveBeenCalledWith("Failed to open Brixhaven website:", "external URL is not allowed"));
  });

  it("in a browser the link is followed as it is, in a new tab", () => {
    inI18n(<AboutDialog onClose={() => {}} />);
    const link = screen.getByRole("link", { name: /Made By/ });
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noreferrer");
    // After the dialog's own handler the click is still the link's to follow.
    let cancelled: boolean | undefined;
    document.addEventListener("click", (event) => {
      cancelled = event.defaultPrevented;
      event.preventDefault(); // jsdom cannot open a tab
    }, { once: true });
    fireEvent.click(link);
    expect(cancelled).toBe(false);
  });
});

describe("New project", () => {
  it("closes on a press on the backdrop itself, not on one that starts inside; a choice leaves it to new_project", () => {
    const onClose = vi.fn();
    const onCreate = vi.fn();
    inI18n(<NewProjectDialog onClose={onClose} onCreate={onCreate} />);
    const dialog = screen.getByRole("dialog", { name: "Create a new project" });
    fireEvent.pointerDown(dialog);
    fireEvent.pointerUp(dialog.parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: /Start with preset/ }));
    expect(onCreate).toHaveBeenCalledWith(true);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("Settings", () => {
  const props = (change: Partial<SettingsDialogProps> = {}): SettingsDialogProps => ({
    initialCacheGb: 1.5,
    initialEditorPreviewMode: "freeze",
    initialUseNativeEngine: true,
    initialWebmAlphaNativeSource: "hap",
    initialOutputBakeParallelism: 1,
    locale: "en",
    isOutputBakeRunning: false,
    nativeEngineAvailable: true,
    highlightPreviewBehavior: false,
    systemRamGb: 12,
    onOpenCacheFolder: vi.fn(),
    onClearCacheFolder: vi.fn(),
    onCancel: vi.fn(),
    onSave: vi.fn(),
    ...change,
  });

  it("starts from the editor's values, focuses the cache field, and saves what was edited; an emptied field counts as 0", () => {
    const given = props();
    inI18n(<SettingsDialog {...given} />);
    const cache = screen.getByLabelText("Max Decoder Cache Memory (GB)");
    expect(document.activeElement).toBe(cache);
    expect(screen.getByText("System RAM: 12.0 GB (Recommended Cache: 0.8 GB)")).toBeTruthy();
    fireEvent.change(cache, { target: { value: "" } });
    fireEvent.change(screen.getByLabelText("Native Render (Projection Output)"), { target: { value: "off" } });
    // The native source follows the render switch.
    expect((screen.getByLabelText("Native Playback Source") as HTMLSelectElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Bake parallel outputs"), { target: { value: "2" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(given.onSave).toHaveBeenCalledWith({
      cacheGb: 0,
      editorPreviewMode: "freeze",
      useNativeEngine: false,
      webmAlphaNativeSource: "hap",
      outputBakeParallelism: 2,
      locale: "en",
    });
  });

  it("without the host the native rows and cache buttons are disabled; a running bake locks parallelism and its cache", () => {
    inI18n(<SettingsDialog {...props({ nativeEngineAvailable: false })} />);
    expect((screen.getByLabelText("Native Render (Projection Output)") as HTMLSelectElement).disabled).toBe(true);
    expect(screen.getAllByRole("button", { name: "Open Folder" }).every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
    cleanup();
    const given = props({ isOutputBakeRunning: true, highlightPreviewBehavior: true });
    inI18n(<SettingsDialog {...given} />);
    expect((screen.getByLabelText("Bake parallel outputs") as HTMLSelectElement).disabled).toBe(true);
    const clears = screen.getAllByRole("button", { name: "Clear Cache" }) as HTMLButtonElement[];
    expect(clears.map((b) => b.disabled)).toEqual([true, false, false]);
    // The highlighted row is framed and its list has the focus.
    const preview = screen.getByLabelText("Preview behavior while output is active");
    expect(document.activeElement).toBe(preview);
    expect(preview.closest(".settings-highlight")).not.toBeNull();
    fireEvent.click(clears[1]!);
    expect(given.onClearCacheFolder).toHaveBeenCalledWith("native-optimized");
  });
});
