// The inspector's projection controls: an output's display, quality, aspect
// and edge blend, or a surface's name, source and edge blend. Blend edits
// apply to the whole edit set; the fields shown are the inspected item's.
import { useEffect, useId, useState, type ReactNode } from "react";
import { InspectorRow } from "../inspector/ClipInspectorControls";
import { NumberScrubberField } from "../inspector/NumberScrubberField";
import type { BlendEdge, DisplayInfo, EdgeBlend, Output, Project, RenderQuality, Surface } from "../project/model";
import type { Selection } from "../project/selection";
import type { MemberBlend, SurfacePatch } from "../project/structure_actions";
import { useI18n } from "../i18n/I18nProvider";
import { QUALITY_LEVELS } from "../preview/quality_labels";
import { auto_blend_outputs, auto_blend_surfaces, BLEND_SIDES, blends_equal, surfaces_share_source, type BlendSide } from "./auto_blend";
import {
  aspect_choices,
  CUSTOM_ASPECT,
  display_label,
  display_ratio,
  edit_set,
  inspected_output,
  inspected_surface,
  matching_sequences,
  shown_aspect_choice,
  shown_aspect_value,
} from "./inspector_model";
import "./projection.css";

export interface ProjectionInspectorProps {
  project: Project;
  selection: Selection;
  selectedSurfaceIds: readonly string[];
  selectedOutputIds: readonly string[];
  displays: readonly DisplayInfo[];
  onRefreshDisplays(): void;
  updateOutput(outputId: string, patch: Partial<Output>): void;
  updateSurface(surfaceId: string, patch: SurfacePatch): void;
  /** The blends of an edit set, as one edit. */
  setOutputBlends(blends: readonly MemberBlend[]): void;
  setSurfaceBlends(blends: readonly MemberBlend[]): void;
  onSetSurfaceSourceSequence(surfaceId: string, sequenceId: string): void;
  setSurfaceUseOwnSequence(surfaceId: string, useOwn: boolean): void;
  createSurfaceSourceSequence(surfaceId: string): void;
  /** Tells the user why an action did nothing; the browser's alert by default. */
  alert?(message: string): void;
}

const SIDE_NAMES: Record<BlendSide, string> = { left: "Left", right: "Right", top: "Top", bottom: "Bottom" };
const GAMMA = { min: 0.1, max: 4, step: 0.05 } as const;
const POSITION = { min: -4096, max: 4096, step: 0.001 } as const;
const LENGTH = { min: 0, max: 4096, step: 0.001 } as const;

export function InspectorSection({ title, open, onOpenChange, children }: { title: string; open: boolean; onOpenChange(open: boolean): void; children?: ReactNode }) {
  const bodyId = useId();
  return (
    <section className={`projection-inspector-section${open ? " open" : ""}`}>
      <button type="button" className="projection-inspector-section-summary" aria-expanded={open} aria-controls={bodyId} onClick={() => onOpenChange(!open)}>
        <span className="projection-inspector-section-arrow" aria-hidden="true">
          ▸
        </span>
        {title}
      </button>
      {open ? (
        <div id={bodyId} className="projection-inspector-section-body">
          {children}
        </div>
      ) : null}
    </section>
  );
}

// Each section's open state, by title; closed at first.
function useSections() {
  const [open, setOpen] = useState<Readonly<Record<string, boolean>>>({});
  return (title: string, children: ReactNode) => (
    <InspectorSection key={title} title={title} open={open[title] === true} onOpenChange={(next) => setOpen((current) => ({ ...current, [title]: next }))}>
      {children}
    </InspectorSection>
  );
}

function Switch({ label, on, onPress }: { label: string; on: boolean; onPress(): void }) {
  const { t } = useI18n();
  return (
    <InspectorRow label={label}>
      <button type="button" className="inspector-toggle" aria-label={label} aria-pressed={on} onClick={onPress}>
        {on ? t("settings.on") : t("settings.off")}
      </button>
    </InspectorRow>
  );
}

function Choice({ label, value, onChange, children }: { label: string; value: string; onChange(value: string): void; children: ReactNode }) {
  const id = useId();
  return (
    <InspectorRow label={label} htmlFor={id}>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value)}>
        {children}
      </select>
    </InspectorRow>
  );
}

type EdgeField = "gamma" | "position" | "topLength" | "bottomLength";

// The fields of one edge; the length labels follow the edge's direction.
function EdgeFields({ side, edge, onChange }: { side: BlendSide; edge: BlendEdge; onChange(field: EdgeField, value: number): void }) {
  const name = SIDE_NAMES[side];
  const [first, second] = side === "top" || side === "bottom" ? ["Left Length", "Right Length"] : ["Top Length", "Bottom Length"];
  return (
    <>
      <NumberScrubberField label={`${name} Gamma`} {...GAMMA} value={edge.gamma} onChange={(value) => onChange("gamma", value)} />
      <NumberScrubberField label={`${name} Position`} {...POSITION} value={edge.position} onChange={(value) => onChange("position", value)} />
      <NumberScrubberField label={`${name} ${first}`} {...LENGTH} value={edge.topLength} onChange={(value) => onChange("topLength", value)} />
      <NumberScrubberField label={`${name} ${second}`} {...LENGTH} value={edge.bottomLength} onChange={(value) => onChange("bottomLength", value)} />
    </>
  );
}

// Blend edits: one store call for the edit set, each member from its own blend.
function blend_editor<T extends { id: string; blend: EdgeBlend }>(members: readonly T[], write: (blends: readonly MemberBlend[]) => void) {
  const each = (change: (blend: EdgeBlend) => EdgeBlend) => write(members.map((member) => ({ id: member.id, blend: change(member.blend) })));
  return {
    allEnabled: members.every((member) => member.blend.enabled),
    each,
    setEnabled: (enabled: boolean) => each((blend) => ({ ...blend, enabled })),
    setGamma: (gamma: number) => each((blend) => ({ ...blend, gamma })),
    setEdge: (side: BlendSide, change: Partial<BlendEdge>) => each((blend) => ({ ...blend, [side]: { ...blend[side], ...change } })),
    toggleEdge: (side: BlendSide) => each((blend) => ({ ...blend, [side]: { ...blend[side], enabled: !blend[side].enabled } })),
  };
}

export function ProjectionInspector(props: ProjectionInspectorProps) {
  const output = inspected_output(props.project, props.selection);
  const surface = inspected_surface(props.project, props.selection);
  if (output) return <OutputControls {...props} output={output} />;
  if (surface) return <SurfaceControls {...props} surface={surface} />;
  return null;
}

function OutputControls({ project, output, selectedOutputIds, displays, onRefreshDisplays, updateOutput, setOutputBlends }: ProjectionInspectorProps & { output: Output }) {
  const { t } = useI18n();
  const section = useSections();
  const members = edit_set(project.outputs, selectedOutputIds, output);
  const blend = blend_editor(members, setOutputBlends);
  const autoBlends = auto_blend_outputs(members);
  const display = displays.find((candidate) => candidate.id === output.displayId);
  const choices = aspect_choices(display);

  const chooseDisplay = (id: string) => {
    const chosen = displays.find((candidate) => candidate.id === id);
    const ratio = display_ratio(chosen);
    updateOutput(output.id, ratio === null ? { displayId: chosen?.id } : { displayId: chosen!.id, aspectRatio: ratio });
  };
  const chooseAspect = (value: string) => {
    const choice = choices.find((candidate) => candidate.value === value);
    if (choice) updateOutput(output.id, { aspectRatio: choice.ratio });
  };

  return (
    <section className="inspector-section projection-controls" aria-label={output.name}>
      <InspectorRow label={t("common.display")}>
        <select aria-label={t("common.display")} value={display ? display.id : ""} onChange={(event) => chooseDisplay(event.target.value)}>
          <option value="">{t("common.unassigned")}</option>
          {displays.map((candidate) => (
            <option key={candidate.id} value={candidate.id}>
              {display_label(candidate)}
            </option>
          ))}
        </select>
      </InspectorRow>
      <div className="inspector-buttons">
        <button type="button" onClick={onRefreshDisplays}>
          {t("common.refresh")}
        </button>
      </div>
      <Choice label={t("inspector.renderQuality")} value={output.renderQuality ?? "full"} onChange={(value) => updateOutput(output.id, { renderQuality: value as RenderQuality })}>
        {QUALITY_LEVELS.map(([quality, key]) => (
          <option key={quality} value={quality}>
            {t(key)}
          </option>
        ))}
      </Choice>
      <Choice label={t("inspector.videoRatio")} value={shown_aspect_choice(output.aspectRatio, choices)} onChange={chooseAspect}>
        <option value={CUSTOM_ASPECT}>{t("common.custom")}</option>
        {choices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </Choice>
      <NumberScrubberField
        label={t("inspector.ratioValue")}
        min={0.01}
        max={10}
        step={0.000001}
        drag={false}
        value={shown_aspect_value(output.aspectRatio)}
        onChange={(aspectRatio) => updateOutput(output.id, { aspectRatio })}
      />
      {section(
        t("inspector.outputBlend"),
        <>
          <Switch label={t("inspector.enabled")} on={blend.allEnabled} onPress={() => blend.setEnabled(!blend.allEnabled)} />
          <AutoBlendButton
            hint={autoBlends.length > 0 ? null : t(members.length < 2 ? "inspector.autoBlendSelectOutputs" : "inspector.autoBlendOutputsApart")}
            onPress={() => setOutputBlends(autoBlends)}
          />
          {section(
            t("inspector.advanced"),
            <>
              <NumberScrubberField label="Gamma" {...GAMMA} value={output.blend.gamma} onChange={blend.setGamma} />
              {BLEND_SIDES.map((side) => (
                <div key={side} className="projection-blend-edge">
                  <Switch label={`${SIDE_NAMES[side]} Edge`} on={output.blend[side].enabled} onPress={() => blend.toggleEdge(side)} />
                  <EdgeFields side={side} edge={output.blend[side]} onChange={(field, value) => blend.setEdge(side, { [field]: value })} />
                </div>
              ))}
            </>,
          )}
        </>,
      )}
    </section>
  );
}

/** Greyed with the reason beside it (and as its tooltip) while there is nothing to blend. */
function AutoBlendButton({ hint, onPress }: { hint: string | null; onPress: () => void }) {
  return (
    <>
      <div className="inspector-buttons">
        <button type="button" disabled={hint !== null} title={hint ?? undefined} onClick={onPress}>
          Auto Blend
        </button>
      </div>
      {hint !== null && <p className="projection-auto-blend-hint">{hint}</p>}
    </>
  );
}

function SurfaceControls(props: ProjectionInspectorProps & { surface: Surface }) {
  const { project, surface, selectedSurfaceIds, updateSurface, setSurfaceBlends } = props;
  const { t } = useI18n();
  const section = useSections();
  const members = edit_set(project.surfaces, selectedSurfaceIds, surface);
  const blend = blend_editor(members, setSurfaceBlends);
  const selected = project.surfaces.filter((candidate) => selectedSurfaceIds.includes(candidate.id)).map((candidate) => candidate.id);
  const alert = props.alert ?? ((message: string) => window.alert(message));

  const autoBlend = () => {
    if (!surfaces_share_source(project, selected)) return alert(t("inspector.autoBlendSameSequence"));
    const blends = auto_blend_surfaces(project, selected);
    if (blends.length === 0) return alert(t("inspector.noOverlappingUv"));
    // Surfaces already blended so are left as they are: no alert, no empty undo step.
    const changed = blends.filter(({ id, blend }) => !blends_equal(blend, project.surfaces.find((candidate) => candidate.id === id)!.blend));
    if (changed.length > 0) setSurfaceBlends(changed);
  };

  return (
    <section className="inspector-section projection-controls" aria-label={surface.name}>
      <SurfaceName surface={surface} onRename={(name) => updateSurface(surface.id, { name })} />
      <Switch label={t("inspector.enabled")} on={surface.enabled} onPress={() => updateSurface(surface.id, { enabled: !surface.enabled })} />
      {section(t("inspector.surfaceSource"), <SurfaceSource {...props} />)}
      {section(
        t("inspector.surfaceBlend"),
        <>
          <Switch label={t("inspector.enabled")} on={blend.allEnabled} onPress={() => blend.setEnabled(!blend.allEnabled)} />
          <AutoBlendButton hint={selected.length < 2 ? t("inspector.autoBlendSelectSurfaces") : null} onPress={autoBlend} />
          <NumberScrubberField label="Gamma" {...GAMMA} value={surface.blend.gamma} onChange={blend.setGamma} />
          {BLEND_SIDES.map((side) =>
            section(
              `${SIDE_NAMES[side]} Edge`,
              // a surface edge has no switch of its own: editing it turns it on
              <EdgeFields side={side} edge={surface.blend[side]} onChange={(field, value) => blend.setEdge(side, { [field]: value, enabled: true })} />,
            ),
          )}
        </>,
      )}
    </section>
  );
}

// Written when the field loses focus; Enter leaves the field.
function SurfaceName({ surface, onRename }: { surface: Surface; onRename(name: string): void }) {
  const { t } = useI18n();
  const id = useId();
  const [text, setText] = useState(surface.name);
  useEffect(() => setText(surface.name), [surface.id, surface.name]);
  return (
    <InspectorRow label={t("common.name")} htmlFor={id}>
      <input
        id={id}
        type="text"
        aria-label={t("inspector.surfaceName")}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
        onBlur={() => {
          if (text.trim() && text !== surface.name) onRename(text);
          else setText(surface.name);
        }}
      />
    </InspectorRow>
  );
}

function SurfaceSource({ project, surface, onSetSurfaceSourceSequence, setSurfaceUseOwnSequence, createSurfaceSourceSequence }: ProjectionInspectorProps & { surface: Surface }) {
  const { t } = useI18n();
  const [search, setSearch] = useState("");
  const shown = matching_sequences(project.sequences, search);
  const current = surface.sourceSequenceId;
  const hidden = current !== undefined && !shown.some((sequence) => sequence.id === current);
  const currentName = project.sequences.find((sequence) => sequence.id === current)?.name ?? t("inspector.missingSource");
  return (
    <>
      <InspectorRow label={t("common.source")}>
        <button type="button" onClick={() => createSurfaceSourceSequence(surface.id)}>
          Create Source
        </button>
      </InspectorRow>
      <input
        type="search"
        aria-label={t("inspector.searchSequences")}
        placeholder={t("inspector.searchSequencesPlaceholder")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      <select
        aria-label={t("inspector.surfaceSource")}
        value={current ?? ""}
        onChange={(event) => {
          const value = event.target.value;
          if (value === "") setSurfaceUseOwnSequence(surface.id, false);
          else onSetSurfaceSourceSequence(surface.id, value);
        }}
      >
        <option value="">{t("inspector.activeSequence")}</option>
        {hidden ? <option value={current}>{currentName}</option> : null}
        {shown.map((sequence) => (
          <option key={sequence.id} value={sequence.id}>
            {sequence.name}
          </option>
        ))}
      </select>
    </>
  );
}
