// The selected clip's controls: opacity, volume, nested audio, text and
// particle settings with the user's particle presets.
import { useState, type ReactNode } from "react";
import { clip_opacity, type AudioClip, type ParticleClip, type Sequence, type TextAlign, type TextClip, type VisualClip } from "../project/model";
import {
  MAX_PARTICLE_SEED,
  PARTICLE_BLEND_MODES,
  PARTICLE_EMITTER_TYPES,
  PARTICLE_FORCE_TYPES,
  PARTICLE_PRESETS,
  PARTICLE_RENDER_MODES,
  particle_preset_values,
  type ParticlePresetValues,
} from "../project/particles";
import { find_clip_in, type Selection } from "../project/selection";
import type { ClipControlsPatch } from "../project/timeline_actions";
import { useI18n } from "../i18n/I18nProvider";
import type { UserParticlePreset } from "../host/storage";
import { font_choices, useInspectorFonts } from "./inspector_fonts";
import { NumberScrubberField } from "./NumberScrubberField";

type AnyClip = VisualClip | AudioClip;

/** The clip of a clip selection, found in the active sequence only. */
function inspected_clip(sequence: Sequence | undefined, selection: Selection): AnyClip | null {
  if (!sequence || (selection.type !== "visualClip" && selection.type !== "audioClip")) return null;
  return find_clip_in(sequence, selection.id)?.clip ?? null;
}

export interface ClipInspectorControlsProps {
  sequence: Sequence | undefined;
  selection: Selection;
  userPresets: readonly UserParticlePreset[];
  updateClipControls(clipId: string, patch: ClipControlsPatch): void;
  onSavePreset(clip: ParticleClip): void;
  onDeletePreset(presetId: string): void;
}

export function InspectorRow({ label, children, htmlFor }: { label: string; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="inspector-row">
      <label htmlFor={htmlFor}>{label}</label>
      <div className="inspector-control">{children}</div>
    </div>
  );
}

function Percent({ id, label, value, onChange }: { id: string; label: string; value: number; onChange(value: number): void }) {
  return (
    <InspectorRow label={label} htmlFor={id}>
      <input id={id} type="range" min={0} max={1} step={0.01} value={value} onChange={(event) => onChange(Number(event.target.value))} />
      <span className="inspector-value">{Math.round(value * 100)}%</span>
    </InspectorRow>
  );
}

function Choice<T extends string>({ id, label, value, options, onChange, names }: {
  id: string;
  label: string;
  value: T;
  options: readonly T[];
  onChange(value: T): void;
  names?: Partial<Record<T, string>>;
}) {
  return (
    <InspectorRow label={label} htmlFor={id}>
      <select id={id} value={value} onChange={(event) => onChange(event.target.value as T)}>
        {options.map((option) => (
          <option key={option} value={option}>{names?.[option] ?? option}</option>
        ))}
      </select>
    </InspectorRow>
  );
}

export function ClipInspectorControls(props: ClipInspectorControlsProps) {
  const clip = inspected_clip(props.sequence, props.selection);
  const { t } = useI18n();
  if (!clip) return null;
  const update = (patch: ClipControlsPatch) => props.updateClipControls(clip.id, patch);
  const id = (name: string) => `clip-${clip.id}-${name}`;
  return (
    <section className="inspector-section clip-inspector" aria-label={clip.name}>
      {clip.type !== "audio" ? (
        <Percent id={id("opacity")} label={t("inspector.opacity")} value={clip_opacity(clip)} onChange={(opacity) => update({ opacity })} />
      ) : null}
      {clip.type === "video" || clip.type === "audio" ? (
        <>
          <Percent id={id("volume")} label={t("inspector.volume")} value={clip.volume} onChange={(volume) => update({ volume })} />
          <InspectorRow label={t("inspector.mute")}>
            <button type="button" className="inspector-toggle" aria-pressed={clip.muted} onClick={() => update({ muted: !clip.muted })}>
              {clip.muted ? "Muted" : t("settings.on")}
            </button>
          </InspectorRow>
        </>
      ) : null}
      {clip.type === "sequence" ? (
        <InspectorRow label={t("inspector.nestedAudio")}>
          <button type="button" className="inspector-toggle" aria-pressed={clip.includeAudio} onClick={() => update({ includeAudio: !clip.includeAudio })}>
            {clip.includeAudio ? "Included" : t("settings.off")}
          </button>
        </InspectorRow>
      ) : null}
      {clip.type === "text" ? <TextControls clip={clip} id={id} update={update} /> : null}
      {clip.type === "particle" ? (
        <ParticleControls clip={clip} id={id} update={update} userPresets={props.userPresets} onSavePreset={props.onSavePreset} onDeletePreset={props.onDeletePreset} />
      ) : null}
    </section>
  );
}

function TextControls({ clip, id, update }: { clip: TextClip; id: (name: string) => string; update(patch: ClipControlsPatch): void }) {
  const { t } = useI18n();
  const fonts = font_choices(useInspectorFonts(), clip.fontFamily);
  const text = (patch: NonNullable<ClipControlsPatch["text"]>) => update({ text: patch });
  return (
    <>
      <InspectorRow label={t("inspector.text")} htmlFor={id("text")}>
        <textarea id={id("text")} rows={4} value={clip.text} aria-label={t("inspector.textContent")} onChange={(event) => text({ text: event.target.value })} />
      </InspectorRow>
      <InspectorRow label={t("inspector.font")} htmlFor={id("font")}>
        <select id={id("font")} value={clip.fontFamily} aria-label={t("inspector.textFont")} style={{ fontFamily: clip.fontFamily }}
          onChange={(event) => text({ fontFamily: event.target.value })}>
          {fonts.map((font) => (
            <option key={font} value={font} style={{ fontFamily: font }}>{font}</option>
          ))}
        </select>
      </InspectorRow>
      <NumberScrubberField label="Font size" min={1} max={1000} step={1} value={clip.fontSize} onChange={(fontSize) => text({ fontSize })} />
      <NumberScrubberField label="Font weight" min={100} max={900} step={100} value={clip.fontWeight} onChange={(fontWeight) => text({ fontWeight })} />
      <Choice<TextAlign> id={id("align")} label={t("inspector.align")} value={clip.textAlign} options={["left", "center", "right"]}
        names={{ left: t("inspector.left"), center: t("inspector.center"), right: t("inspector.right") }}
        onChange={(textAlign) => text({ textAlign })} />
      <InspectorRow label={t("inspector.color")} htmlFor={id("color")}>
        <input id={id("color")} type="color" value={clip.color} aria-label={t("inspector.textColor")} onChange={(event) => text({ color: event.target.value })} />
      </InspectorRow>
    </>
  );
}

interface Scrubber {
  key: keyof ParticlePresetValues;
  label: string;
  min: number;
  max: number;
  step: number;
}

const PARTICLE_SCRUBBERS: readonly Scrubber[] = [
  { key: "lifetime", label: "Lifetime", min: 0.05, max: 60, step: 0.05 },
  { key: "size", label: "Size", min: 0.1, max: 512, step: 0.1 },
  { key: "speed", label: "Speed", min: 0, max: 5000, step: 1 },
  { key: "spread", label: "Spread", min: 0, max: 360, step: 1 },
  { key: "gravity", label: "Gravity", min: -5000, max: 5000, step: 1 },
  { key: "drag", label: "Drag", min: 0, max: 1, step: 0.01 },
  { key: "alphaPower", label: "Alpha", min: 0.1, max: 8, step: 0.1 },
  { key: "sizeEndScale", label: "End Size", min: 0, max: 4, step: 0.05 },
];

function ParticleControls(props: {
  clip: ParticleClip;
  id: (name: string) => string;
  update(patch: ClipControlsPatch): void;
  userPresets: readonly UserParticlePreset[];
  onSavePreset(clip: ParticleClip): void;
  onDeletePreset(presetId: string): void;
}) {
  const { clip, id, update, userPresets } = props;
  const { t } = useI18n();
  const [chosen, setChosen] = useState("");
  const values = particle_preset_values(clip);
  const particle = (patch: Partial<ParticlePresetValues>) => update({ particle: patch });
  const chosenPreset = userPresets.find((preset) => preset.id === chosen);
  const number = (key: keyof ParticlePresetValues) => values[key] as number;
  return (
    <>
      <InspectorRow label={t("inspector.userPreset")} htmlFor={id("user-preset")}>
        <select id={id("user-preset")} value={chosenPreset ? chosen : ""} onChange={(event) => setChosen(event.target.value)}>
          <option value="">{t("inspector.selectPreset")}</option>
          {userPresets.map((preset) => (
            <option key={preset.id} value={preset.id}>{preset.name}</option>
          ))}
        </select>
      </InspectorRow>
      <div className="inspector-buttons">
        <button type="button" disabled={!chosenPreset} onClick={() => chosenPreset && particle(chosenPreset.values as Partial<ParticlePresetValues>)}>
          {t("inspector.load")}
        </button>
        <button type="button" onClick={() => props.onSavePreset(clip)}>{t("common.save")}</button>
        <button type="button" disabled={!chosenPreset} onClick={() => {
          if (!chosenPreset) return;
          props.onDeletePreset(chosenPreset.id);
          setChosen("");
        }}>
          {t("menu.delete")}
        </button>
      </div>
      <Choice id={id("preset")} label={t("inspector.preset")} value={values.preset} options={PARTICLE_PRESETS} onChange={(preset) => particle({ preset })} />
      <Choice id={id("blend")} label={t("inspector.blend")} value={values.blendMode} options={PARTICLE_BLEND_MODES} onChange={(blendMode) => particle({ blendMode })} />
      <Choice id={id("render")} label={t("inspector.render")} value={values.renderMode} options={PARTICLE_RENDER_MODES} onChange={(renderMode) => particle({ renderMode })} />
      <Choice id={id("emitter")} label={t("inspector.emitter")} value={values.emitterType} options={PARTICLE_EMITTER_TYPES} onChange={(emitterType) => particle({ emitterType })} />
      {values.emitterType === "rect" ? (
        <Choice id={id("force")} label={t("inspector.force")} value={values.forceType} options={PARTICLE_FORCE_TYPES} onChange={(forceType) => particle({ forceType })} />
      ) : null}
      <NumberScrubberField label="Seed" min={0} max={MAX_PARTICLE_SEED} step={1} value={values.seed} onChange={(seed) => particle({ seed })} />
      <NumberScrubberField label="Rate" min={0} max={1000} step={1} value={values.emitterRate} onChange={(emitterRate) => particle({ emitterRate })} />
      {values.emitterType === "rect" ? (
        <NumberScrubberField label={t("inspector.force")} min={-2000} max={2000} step={1} value={values.forceStrength} onChange={(forceStrength) => particle({ forceStrength })} />
      ) : null}
      {PARTICLE_SCRUBBERS.map((scrubber) => (
        <NumberScrubberField key={scrubber.key} label={scrubber.label} min={scrubber.min} max={scrubber.max} step={scrubber.step}
          value={number(scrubber.key)} onChange={(value) => particle({ [scrubber.key]: value })} />
      ))}
      <InspectorRow label={t("inspector.start")} htmlFor={id("color-start")}>
        <input id={id("color-start")} type="color" value={values.colorStart} onChange={(event) => particle({ colorStart: event.target.value })} />
      </InspectorRow>
      <InspectorRow label={t("inspector.end")} htmlFor={id("color-end")}>
        <input id={id("color-end")} type="color" value={values.colorEnd} onChange={(event) => particle({ colorEnd: event.target.value })} />
      </InspectorRow>
    </>
  );
}
