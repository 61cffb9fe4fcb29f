// The frames of one output on their way to its encoder. A frame is sent
// without waiting for it, so the page renders and captures the next frame
// while the last one travels and encodes; the next send first waits for it,
// so at most one frame is in flight and frames arrive in order.

export interface BakeFrameStream {
  /**
   * Waits for the frame in flight (its failure fails this call), then sends
   * these bytes; `written` runs once they are in the encoder.
   */
  send(bytes: Uint8Array, written: () => void): Promise<void>;
  /** Waits for the frame in flight; its failure fails this call. */
  drain(): Promise<void>;
}

export function create_bake_frame_stream(write: (bytes: Uint8Array) => Promise<unknown>): BakeFrameStream {
  let in_flight: Promise<void> | null = null;
  const drain = async () => {
    const flight = in_flight;
    in_flight = null;
    if (flight) await flight;
  };
  return {
    drain,
    async send(bytes, written) {
      await drain();
      const flight = write(bytes).then(written);
      // Its failure is reported by the next send or drain, not as unhandled.
      flight.catch(() => {});
      in_flight = flight;
    },
  };
}
