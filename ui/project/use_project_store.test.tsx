import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { create_project_store } from "./store";
import { useStoreSelector } from "./use_project_store";

describe("useStoreSelector", () => {
  it("re-renders with the selected value when the store changes", () => {
    const store = create_project_store();
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useStoreSelector(store, (state) => state.isPlaying);
    });
    expect(result.current).toBe(false);
    act(() => store.setIsPlaying(true));
    expect(result.current).toBe(true);
    const counted = renders;
    act(() => store.setIsPlaying(true));
    expect(renders).toBe(counted);
  });
});
