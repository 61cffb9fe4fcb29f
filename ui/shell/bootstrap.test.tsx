import { act, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { ErrorBoundary } from "./ErrorBoundary";
import { TestHost, install_test_host } from "../host/test_host";
import { I18nProvider } from "../i18n/I18nProvider";
import { is_projection_output_route, route_display_id } from "../host/routes";
import { SPLASH_REMOVAL_DELAY_MS, hide_startup_splash } from "../host/splash";

describe("routes", () => {
  it.each([
    ["", false, null],
    ["?window=projection-output&displayId=0%3A0%3A1920x1080", true, "0:0:1920x1080"],
    ["?window=Projection-Output&displayId=1", false, "1"],
    ["?window=projection-output", true, null],
  ])("%j: output route %s, display %j", (search, output, displayId) => {
    expect(is_projection_output_route(search)).toBe(output);
    expect(route_display_id(search)).toBe(displayId);
  });
});

describe("splash", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="startup-splash"></div>';
  });
  afterEach(() => vi.useRealTimers());

  it("fades at once, is removed after the delay, and hiding twice does no harm", () => {
    hide_startup_splash();
    hide_startup_splash();
    expect(document.getElementById("startup-splash")?.classList.contains("is-hidden")).toBe(true);
    vi.advanceTimersByTime(SPLASH_REMOVAL_DELAY_MS - 1);
    expect(document.getElementById("startup-splash")).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById("startup-splash")).toBeNull();
    expect(() => hide_startup_splash()()).not.toThrow();
  });

  it("keeps the element when the removal is cancelled", () => {
    const cancel = hide_startup_splash();
    cancel();
    vi.advanceTimersByTime(SPLASH_REMOVAL_DELAY_MS);
    expect(document.getElementById("startup-splash")).not.toBeNull();
  });
});

describe("App", () => {
  let uninstall: () => void = () => {};
  beforeEach(() => {
    localStorage.clear();
    document.body.innerHTML = '<div id="startup-splash"></div>';
  });
  afterEach(async () => {
    uninstall();
    uninstall = () => {};
    window.history.replaceState(null, "", "/");
    vi.restoreAllMocks();
    // The page removes the splash after its fade: let that happen while the
    // document still exists.
    await new Promise((resolve) => setTimeout(resolve, SPLASH_REMOVAL_DELAY_MS + 20));
  });

  function mount() {
    return render(
      <StrictMode>
        <I18nProvider>
          <App />
        </I18nProvider>
      </StrictMode>,
    );
  }

  it("shows the output page for the output route, which asks for a snapshot with its display key", () => {
    const posted: unknown[] = [];
    vi.spyOn(BroadcastChannel.prototype, "postMessage").mockImplementation((message: unknown) => void posted.push(message));
    vi.useFakeTimers();
    try {
      window.history.replaceState(null, "", "/index.html?window=projection-output&displayId=0%3A0%3A1920x1080");
      mount();
      expect(document.querySelector(".projection-output-window")).toBeTruthy();
      expect(document.getElementById("startup-splash")?.classList.contains("is-hidden")).toBe(true);
      act(() => vi.advanceTimersByTime(600));
      expect(posted).toEqual([0, 1, 2].map(() => ({ type: "ready", displayId: "0:0:1920x1080" })));
    } finally {
      vi.useRealTimers();
    }
  });

  it("runs the editor's desktop start-up calls once under strict mode", async () => {
    const host = new TestHost()
      .on("get_system_ram_bytes", () => 16 * 2 ** 30)
      .on("set_decoder_cache_budget_bytes", () => null)
      .on("get_system_fonts", () => ["Noto Sans", "DejaVu Sans"])
      .on("init_native_renderer", () => {
        throw "native engine is not available in this build";
      })
      .on("check_media_tools", () => ({ ffmpeg: false, ffprobe: true }))
      .on("list_preset_media", () => [])
      .on("restore_main_window", () => null)
      .on("get_displays", () => []);
    uninstall = install_test_host(host);
    vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    mount();
    expect(document.querySelector("main")?.getAttribute("aria-label")).toBe("QIRO editor");
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 10));
    });
    for (const command of ["get_system_ram_bytes", "init_native_renderer", "check_media_tools", "list_preset_media", "restore_main_window", "get_displays"]) {
      expect(host.callsOf(command), command).toHaveLength(1);
    }
    expect(host.callsOf("set_decoder_cache_budget_bytes")[0]!.args).toEqual({ budgetBytes: 2 ** 30 });
    expect(localStorage.getItem("qiro.favoriteTextFonts.v1")).toBe("[]");
    // Both failures stay visible as badges; the splash goes in any case.
    expect(document.querySelector(".proxy-warning")?.textContent).toBe("Media tools missing");
    const issue = document.querySelector(".native-warning");
    expect([issue?.textContent, issue?.getAttribute("title")]).toEqual([
      "Native engine issue",
      "Native engine init failed: native engine is not available in this build",
    ]);
    expect(document.getElementById("startup-splash")?.classList.contains("is-hidden")).toBe(true);
    await act(async () => {
      document.querySelector<HTMLElement>('[data-tab="text"]')!.click();
    });
    expect([...document.querySelectorAll(".text-preset-name")].map((node) => node.textContent)).toEqual(["DejaVu Sans", "Noto Sans"]);
  });
});

describe("top-level error boundary", () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="startup-splash"></div>';
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await new Promise((resolve) => setTimeout(resolve, SPLASH_REMOVAL_DELAY_MS + 20));
  });

  function Broken(): never {
    throw new Error("surface list is not iterable");
  }

  it("shows the failure with a reload button in place of an empty page, and takes the splash away", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    render(
      <I18nProvider>
        <ErrorBoundary>
          <Broken />
        </ErrorBoundary>
      </I18nProvider>,
    );
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("surface list is not iterable");
    expect(alert.textContent).toContain("The editor ran into an error");
    expect(document.getElementById("startup-splash")?.classList.contains("is-hidden")).toBe(true);
    screen.getByRole("button", { name: "Reload" }).click();
    expect(reload).toHaveBeenCalledOnce();
  });
});
