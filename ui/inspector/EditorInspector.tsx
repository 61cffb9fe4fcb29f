// The editor's inspector: the selected clip's controls and the property
// sheet of the selection, read from the project store.
import { useState, type ReactNode } from "react";
import type { ParticleClip } from "../project/model";
import { particle_preset_values } from "../project/particles";
import { active_sequence } from "../project/selection";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { useI18n } from "../i18n/I18nProvider";
import { delete_user_particle_preset, read_user_particle_presets, save_user_particle_preset, type UserParticlePreset } from "../host/storage";
import { ClipInspectorControls } from "./ClipInspectorControls";
import { SelectionInfo } from "./selection_info";
import "./inspector.css";

export interface EditorInspectorProps {
  /** Controls of surfaces and outputs, shown above the sheet. */
  children?: ReactNode;
}

export function EditorInspector({ children }: EditorInspectorProps) {
  const { t } = useI18n();
  const project = useProjectStore((state) => state.project);
  // A clip dropped or a card clicked while a surface stays selected is focused, not selected.
  const focused = useProjectStore((state) => state.focusedSelection ?? state.selection);
  const [presets, setPresets] = useState<UserParticlePreset[]>(read_user_particle_presets);
  const [infoOpen, setInfoOpen] = useState(false);
  const active = active_sequence(project);

  const savePreset = (clip: ParticleClip) => {
    const name = window.prompt(t("dialog.presetName"), `${clip.name} Preset`);
    if (name === null) return;
    const next = save_user_particle_preset(presets, name, { ...particle_preset_values(clip) });
    if (next) setPresets(next);
  };

  const info = focused.type === "projectionTarget" ? null : SelectionInfo(project, active, focused, t);
  return (
    <aside className="inspector" aria-label={t("panel.inspector")}>
      <ClipInspectorControls
        sequence={active}
        selection={focused}
        userPresets={presets}
        updateClipControls={projectStore.updateClipControls}
        onSavePreset={savePreset}
        onDeletePreset={(id) => setPresets(delete_user_particle_preset(presets, id))}
      />
      {children}
      {info && info.properties.length > 0 ? (
        <section className={`inspector-section inspector-info-section${infoOpen ? " open" : ""}`}>
          <button type="button" className="inspector-section-toggle" aria-expanded={infoOpen} onClick={() => setInfoOpen(!infoOpen)}>
            <span className="inspector-section-arrow" aria-hidden="true">▸</span>
            {t("inspector.info")}
          </button>
          {infoOpen ? (
            <>
              <h3 className="inspector-info-kind">{info.label}</h3>
              <dl className="inspector-info-sheet">
                {info.properties.map((property, index) => (
                  <div key={`${property.label}:${index}`} className="inspector-info-row">
                    <dt>{property.label}</dt>
                    <dd title={property.value}>{property.value}</dd>
                  </div>
                ))}
              </dl>
            </>
          ) : null}
        </section>
      ) : null}
    </aside>
  );
}
