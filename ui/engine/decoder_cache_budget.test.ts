import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decoder_cache_gb_for_ram, init_decoder_cache_budget } from "./decoder_cache_budget";
import { TestHost, install_test_host } from "../host/test_host";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

function store(values: Record<string, string>) {
  for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
}

describe("the RAM-derived size", () => {
  it.each([
    [8, 0.5],
    [12, 0.8],
    [16, 1],
    [24, 1.5],
    [32, 2],
    [64, 2],
  ])("%s GB of RAM gives %s GB", (ram, expected) => expect(decoder_cache_gb_for_ram(ram)).toBe(expected));
});

describe("decoder cache budget at start", () => {
  let uninstall: () => void = () => {};
  afterEach(() => uninstall());

  it.each([
    [{}, 12 * 2 ** 30, 0.8],
    [{ "qiro.decoderCacheGb": "abc" }, 32 * 2 ** 30, 0.5],
    [{ "qiro.decoderCacheGb": "1.5" }, 8 * 2 ** 30, 1.5],
  ])("stored %j with %s bytes of RAM sends %s GB", async (stored, ram, gb) => {
    store(stored);
    const host = new TestHost().on("get_system_ram_bytes", () => ram).on("set_decoder_cache_budget_bytes", () => null);
    uninstall = install_test_host(host);
    const sink = { setSystemRamGb: vi.fn(), setCacheGb: vi.fn() };
    await init_decoder_cache_budget(sink);
    expect(sink.setSystemRamGb).toHaveBeenCalledWith(ram / 2 ** 30);
    expect(sink.setCacheGb).toHaveBeenCalledWith(gb);
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBe(String(gb));
    expect(host.callsOf("set_decoder_cache_budget_bytes")[0].args).toEqual({ budgetBytes: Math.trunc(gb * 2 ** 30) });
  });

  it("logs the failure in a plain browser and changes nothing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const sink = { setSystemRamGb: vi.fn(), setCacheGb: vi.fn() };
    await init_decoder_cache_budget(sink);
    expect(error).toHaveBeenCalledWith("Failed to init cache budget:", expect.any(Error));
    expect(sink.setCacheGb).not.toHaveBeenCalled();
    expect(localStorage.getItem("qiro.decoderCacheGb")).toBeNull();
  });
});
