// The hidden views that draw script-road bake frames, one per running
// worker. The view itself is the projection output view; the frame hands it
// in as `renderView`. Without one, script bakes are refused at their start.
import { useCallback, useEffect, type ReactNode } from "react";
import { useBakeWorkflow, useBakeWorkflowState } from "./bake_context";
import type { BakeSlot, BakeViewProps } from "../bake_rules/bake_slot";

let viewHosts = 0;

export function bake_slot_view_available(): boolean {
  return viewHosts > 0;
}

export function BakeSlotViews({ renderView }: { renderView?: (props: BakeViewProps) => ReactNode }) {
  const slots = useBakeWorkflowState((state) => state.slots);
  const available = renderView !== undefined;
  useEffect(() => {
    if (!available) return;
    viewHosts += 1;
    return () => {
      viewHosts -= 1;
    };
  }, [available]);
  if (!renderView) return null;
  return (
    <>
      {slots.map((slot) => (
        <SlotView key={slot.slotId} slot={slot} renderView={renderView} />
      ))}
    </>
  );
}

function SlotView({ slot, renderView }: { slot: BakeSlot; renderView: (props: BakeViewProps) => ReactNode }) {
  const workflow = useBakeWorkflow();
  const { slotId } = slot;
  // Stable per slot, so a view does not restart its barrier when another slot changes.
  const onFrameRendered = useCallback((canvas: HTMLCanvasElement | null, key: string) => workflow.deliver_bake_frame(slotId, canvas, key), [workflow, slotId]);
  return (
    <div className="output-bake-renderer" aria-hidden="true" style={{ width: slot.size.width, height: slot.size.height }}>
      {renderView({ slot, currentTime: slot.startTime + slot.frameIndex / slot.fps, onFrameRendered })}
    </div>
  );
}
