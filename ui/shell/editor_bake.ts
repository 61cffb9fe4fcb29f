// The editor's bake workflow, reading the frame's settings and the
// background media work at the moment a bake needs them.
import { mediaJobsStore } from "../media/media_jobs";
import type { ProjectStore } from "../project/store";
import type { FrameStore } from "./frame_store";
import { native_runtime_available } from "../host/host";
import type { Translate } from "../i18n/translate";
import { bake_slot_view_available } from "../bake/BakeSlotViews";
import { create_bake_workflow, type BakeWorkflow } from "../bake/bake_workflow";
import { create_yuv420_converter, type Yuv420Converter } from "../bake/bake_yuv420";

// One for the page, made at the first script bake that wants it.
let converter: Yuv420Converter | null | undefined;

export function create_editor_bake_workflow(store: ProjectStore, frame: FrameStore, engineSwitchOn: () => boolean, t: () => Translate): BakeWorkflow {
  return create_bake_workflow({
    store,
    environment: {
      engineOn: () => native_runtime_available() && engineSwitchOn(),
      ffmpegFound: () => frame.getState().mediaToolsStatus?.ffmpeg === true,
      displays: () => frame.getState().displays,
      backgroundJobs: () => ({
        proxy: mediaJobsStore.getState().proxyJobs.length,
        hap: store.getState().project.mediaItems.filter((item) => item.type === "video" && item.nativeOptimizedStatus === "pending").length,
      }),
      slotViewAvailable: bake_slot_view_available,
      frameConverter: () => {
        if (converter === undefined) converter = create_yuv420_converter();
        return converter;
      },
      t,
    },
  });
}
