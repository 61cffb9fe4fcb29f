// The timeline's view state, held by the editor outside the project store:
// zoom, snapping and the all-surface drag overrides. The editor's menus and
// its preview reach it here too.
import type { AllSurfaceOverrides } from "../project/all_surface";
import { create_external_store } from "../project/external_store";
import { useStoreSelector } from "../project/use_project_store";
import { clamp_zoom, INITIAL_PIXELS_PER_SECOND } from "./geometry";

export interface TimelineViewState {
  pixelsPerSecond: number;
  snapEnabled: boolean;
  overrides: AllSurfaceOverrides;
}

export const timelineViewStore = create_external_store<TimelineViewState>({
  pixelsPerSecond: INITIAL_PIXELS_PER_SECOND,
  snapEnabled: true,
  overrides: {},
});

function update(patch: Partial<TimelineViewState>): void {
  timelineViewStore.setState((state) => ((Object.keys(patch) as (keyof TimelineViewState)[]).every((key) => state[key] === patch[key]) ? state : { ...state, ...patch }));
}

export function set_pixels_per_second(pixelsPerSecond: number): void {
  update({ pixelsPerSecond: clamp_zoom(pixelsPerSecond) });
}

export function set_snap_enabled(snapEnabled: boolean): void {
  update({ snapEnabled });
}

export function toggle_timeline_snap(): void {
  set_snap_enabled(!timelineViewStore.getState().snapEnabled);
}

export const all_surface_override_access = {
  get: () => timelineViewStore.getState().overrides,
  set: (overrides: AllSurfaceOverrides) => update({ overrides }),
};

export function useTimelineView<T>(selector: (state: TimelineViewState) => T): T {
  return useStoreSelector(timelineViewStore, selector);
}
