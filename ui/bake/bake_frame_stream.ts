// The frames of one output on their way to its encoder. A frame is sent
// without waiting for it, so the page renders and captures the next frames
// while earlier ones travel and encode; a send first waits until fewer than
// `depth` frames are in flight. Frames leave in the order they are sent, and
// the host takes one page's requests in the order they leave (one main
// thread, requests read whole as they arrive), so they reach the encoder in
// order. A send after a failure fails without sending, and so does one that
// `guard` refuses once its wait is over (a bake cancelled meanwhile).

export interface BakeFrameStream {
  /**
   * Waits until a frame may leave (the failure of an earlier one, or the
   * guard's refusal, fails this call), then sends these bytes; `written`
   * runs once they are in the encoder.
   */
  send(bytes: Uint8Array, written: () => void): Promise<void>;
  /** Waits for every frame in flight; a failure of one fails this call. */
  drain(): Promise<void>;
}

/** Frames in flight per output: the next two travel while the page draws. */
export const BAKE_FRAMES_IN_FLIGHT = 2;

export function create_bake_frame_stream(
  write: (bytes: Uint8Array) => Promise<unknown>,
  guard: () => void = () => {},
  depth = BAKE_FRAMES_IN_FLIGHT,
): BakeFrameStream {
  const flights: Promise<void>[] = [];
  let failure: { error: unknown } | null = null;
  const check = () => {
    if (failure) throw failure.error;
  };
  const settle = async (count: number) => {
    while (flights.length > count) await flights.shift();
    check();
  };
  return {
    drain: () => settle(0),
    async send(bytes, written) {
      await settle(depth - 1);
      guard();
      const flight = write(bytes)
        .then(written)
        .catch((error: unknown) => {
          failure ??= { error };
        });
      flights.push(flight);
    },
  };
}
