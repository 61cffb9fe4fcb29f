// A text clip drawn into a canvas of the sequence's pixel size, handed to the
// renderer as the clip's source (re-uploaded every frame there).
import { useEffect, useRef } from "react";
import type { ActiveVisualClip } from "../project/active_clips";
import type { TextClip } from "../project/model";
import { draw_text_clip } from "../project/text_raster";

export function TextLayerCanvas({ activeVisualClip, onReady }: { activeVisualClip: ActiveVisualClip; onReady: (canvas: HTMLCanvasElement | null) => void }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const clip = activeVisualClip.clip as TextClip;
  const width = Math.max(1, Math.round(activeVisualClip.sourceWidth ?? 1));
  const height = Math.max(1, Math.round(activeVisualClip.sourceHeight ?? 1));

  useEffect(() => {
    const canvas = ref.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    draw_text_clip(context, clip, width, height);
    onReady(canvas);
  }, [width, height, clip.color, clip.fontFamily, clip.fontSize, clip.fontWeight, clip.textAlign, clip.text, onReady]);

  useEffect(() => () => onReady(null), [onReady]);

  return <canvas ref={ref} className="preview-text-source" width={width} height={height} hidden aria-hidden="true" />;
}
