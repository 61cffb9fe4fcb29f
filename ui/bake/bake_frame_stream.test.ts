import { describe, expect, it } from "vitest";
import { create_bake_frame_stream } from "./bake_frame_stream";

describe("a bake frame stream", () => {
  it("fails the send after a failed frame without sending it, and its drain", async () => {
    const sent: number[] = [];
    const stream = create_bake_frame_stream(async (bytes) => {
      sent.push(bytes[0]!);
      if (bytes[0] === 1) throw "failed to write output bake frame: Broken pipe";
    });
    const written: number[] = [];
    await stream.send(new Uint8Array([0]), () => written.push(0));
    await stream.send(new Uint8Array([1]), () => written.push(1));
    // Frame 1 went while frame 0 travelled; frame 2 waits for frame 0 and
    // finds frame 1 failed.
    await expect(stream.send(new Uint8Array([2]), () => written.push(2))).rejects.toBe("failed to write output bake frame: Broken pipe");
    await expect(stream.drain()).rejects.toBe("failed to write output bake frame: Broken pipe");
    expect(sent).toEqual([0, 1]);
    expect(written).toEqual([0]);
  });
});
