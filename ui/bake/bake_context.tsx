// The editor's one bake workflow, for the components that show and start it.
import { createContext, useContext, type ReactNode } from "react";
import { useStoreSelector } from "../project/use_project_store";
import type { BakeWorkflow, BakeWorkflowState } from "./bake_workflow";

const BakeWorkflowContext = createContext<BakeWorkflow | null>(null);

export function BakeWorkflowProvider({ workflow, children }: { workflow: BakeWorkflow; children?: ReactNode }) {
  return <BakeWorkflowContext.Provider value={workflow}>{children}</BakeWorkflowContext.Provider>;
}

export function useBakeWorkflow(): BakeWorkflow {
  const workflow = useContext(BakeWorkflowContext);
  if (!workflow) throw new Error("useBakeWorkflow must be used inside BakeWorkflowProvider");
  return workflow;
}

export function useBakeWorkflowState<T>(selector: (state: BakeWorkflowState) => T): T {
  return useStoreSelector(useBakeWorkflow().state, selector);
}

/** Whether a bake runs: the settings dialog and the outputs list lock their bake controls on it. */
export function useOutputBakeRunning(): boolean {
  return useBakeWorkflowState((state) => state.running);
}
