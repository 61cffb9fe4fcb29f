// The media panel: the hidden project file input and the tab rail beside the
// Media, Effects, Text and Projection tabs.
import type { ChangeEvent, KeyboardEvent, MouseEvent, ReactNode } from "react";
import { import_from_file_input, MEDIA_INPUT_ACCEPT, SURFACE_MEDIA_INPUT_ACCEPT } from "../media/import_actions";
import type { ParticlePreset } from "../project/model";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { useFontList } from "../host/fonts";
import { useFrame, useFrameStore } from "./frame_context";
import { LEFT_TABS, type LeftTab } from "./frame_store";
import { useI18n } from "../i18n/I18nProvider";
import type { TranslationKey } from "../i18n/en";
import { EffectsIcon, MediaIcon, ProjectionIcon, StarIcon, TextIcon } from "./icons";
import { sequence_add_menu_position } from "./menu_model";
import { PanelPlaceholder } from "./PanelSlots";

export const PROJECT_FILE_INPUT = 'input[data-file-input="project"]';
export const MEDIA_FILE_INPUT = 'input[data-file-input="media"]';
export const SURFACE_MEDIA_FILE_INPUT = 'input[data-file-input="surface-media"]';

const TAB_LOOK: Record<LeftTab, { key: TranslationKey; icon: () => ReactNode }> = {
  media: { key: "tab.media", icon: MediaIcon },
  effects: { key: "tab.effects", icon: EffectsIcon },
  text: { key: "tab.text", icon: TextIcon },
  projection: { key: "tab.projection", icon: ProjectionIcon },
};

const PARTICLE_PRESETS: readonly ParticlePreset[] = ["spark", "dust", "embers", "stars"];

function LibraryHeader({ title, add }: { title: string; add?: { label: string; onClick(event: MouseEvent<HTMLButtonElement>): void } }) {
  return (
    <div className="library-list-header">
      <h2>{title}</h2>
      {add && (
        <button type="button" className="library-add-button" aria-label={add.label} title={add.label} onClick={add.onClick}>
          +
        </button>
      )}
    </div>
  );
}

interface PresetCardProps {
  className: string;
  data: Record<`data-${string}`, string>;
  title?: string;
  onActivate(): void;
  children: ReactNode;
}

// A card acts on a double click, or on Enter once focused.
function PresetCard({ className, data, title, onActivate, children }: PresetCardProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key !== "Enter" || event.target !== event.currentTarget) return;
    event.preventDefault();
    onActivate();
  };
  return (
    <div className={`asset-preset-card ${className}`} {...data} role="button" tabIndex={0} title={title} onDoubleClick={onActivate} onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

function MediaTab({ library }: { library: ReactNode }) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const selectedCount = useProjectStore((state) => state.selectedMediaItemIds.length);
  const openAddMenu = (event: MouseEvent<HTMLButtonElement>) => {
    frame.openPopup("sequenceAddMenu", sequence_add_menu_position(event.currentTarget.getBoundingClientRect()));
  };
  return (
    <div className="media-list">
      <LibraryHeader title={t("media.media")} add={{ label: t("media.add"), onClick: openAddMenu }} />
      {selectedCount > 1 && <div className="media-selection-status">{selectedCount} items selected</div>}
      {library ?? <PanelPlaceholder label={t("media.media")} />}
    </div>
  );
}

function EffectsTab() {
  const { t } = useI18n();
  const create = (preset: ParticlePreset) => () => projectStore.createParticleSurface(preset);
  return (
    <div className="asset-preset-list">
      <LibraryHeader title={t("media.particles")} add={{ label: t("media.addParticle"), onClick: create("spark") }} />
      <div className="asset-preset-grid">
        {PARTICLE_PRESETS.map((preset) => (
          <PresetCard key={preset} className="particle-preset-card" data={{ "data-particle-preset": preset }} onActivate={create(preset)}>
            <div className={`asset-preset-preview particle-preview-${preset}`} aria-hidden="true">
              <span />
              <span />
              <span />
            </div>
            <span className="asset-preset-name">{preset}</span>
          </PresetCard>
        ))}
      </div>
    </div>
  );
}

function TextTab({ fonts, favorites, toggleFavorite }: { fonts: string[]; favorites: string[]; toggleFavorite(name: string): void }) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const search = useFrame((state) => state.fontSearch);
  const create = (fontFamily: string) => () => projectStore.createTextSurface({ fontFamily });
  return (
    <div className="asset-preset-list">
      <LibraryHeader title={t("media.textPresets")} />
      <input
        type="search"
        className="font-search-input"
        aria-label={t("media.searchFonts")}
        placeholder={t("media.searchFonts")}
        value={search}
        onChange={(event) => frame.setFontSearch(event.target.value)}
      />
      {fonts.length === 0 ? (
        <div className="font-empty-state">{t("media.noFonts")}</div>
      ) : (
        <div className="font-preset-list">
          {fonts.map((family) => {
            const favorite = favorites.includes(family);
            return (
              <PresetCard
                key={family}
                className="text-preset-card"
                data={{ "data-font-family": family }}
                title={t("media.dragToAdd")}
                onActivate={create(family)}
              >
                <span className="text-preset-sample" style={{ fontFamily: `"${family}"` }} aria-hidden="true">
                  Ag
                </span>
                <span className="text-preset-name" style={{ fontFamily: `"${family}"` }}>
                  {family}
                </span>
                <button
                  type="button"
                  className={`font-favorite-button${favorite ? " active" : ""}`}
                  aria-pressed={favorite}
                  aria-label={favorite ? `Remove ${family} from favorites` : `Favorite ${family}`}
                  title={favorite ? "Remove favorite" : "Favorite"}
                  onClick={(event) => {
                    event.stopPropagation();
                    toggleFavorite(family);
                  }}
                  onDoubleClick={(event) => event.stopPropagation()}
                >
                  <StarIcon filled={favorite} />
                </button>
              </PresetCard>
            );
          })}
        </div>
      )}
    </div>
  );
}

export interface LeftPanelProps {
  onProjectFile(file: File): void;
  // the panels of other areas, where they exist
  mediaLibrary?: ReactNode;
  projectionList?: ReactNode;
  /** Hidden renderers that work whatever the tab. */
  backgroundRenderers?: ReactNode;
}

export function LeftPanel({ onProjectFile, mediaLibrary, projectionList, backgroundRenderers }: LeftPanelProps) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const tab = useFrame((state) => state.leftTab);
  const search = useFrame((state) => state.fontSearch);
  // Loaded once for the page, whichever tab is shown.
  const { fonts, favorites, toggleFavorite } = useFontList(search);

  const onProjectInput = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared, so choosing the same file again still counts as a choice.
    event.target.value = "";
    if (file) onProjectFile(file);
  };

  // The rail moves between tabs with the arrow keys.
  const onRailKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowDown" ? 1 : event.key === "ArrowUp" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = LEFT_TABS[(LEFT_TABS.indexOf(tab) + step + LEFT_TABS.length) % LEFT_TABS.length]!;
    frame.selectLeftTab(next);
    event.currentTarget.querySelector<HTMLButtonElement>(`[data-tab="${next}"]`)?.focus();
  };

  const content: Record<LeftTab, () => ReactNode> = {
    media: () => <MediaTab library={mediaLibrary} />,
    effects: () => <EffectsTab />,
    text: () => <TextTab fonts={fonts} favorites={favorites} toggleFavorite={toggleFavorite} />,
    projection: () => projectionList ?? <PanelPlaceholder label={t("tab.projection")} />,
  };

  return (
    <section className="panel media-panel" aria-label={t("panel.media")}>
      <input type="file" className="file-input" data-file-input="project" accept=".qiro,application/json" hidden onChange={onProjectInput} />
      <input type="file" className="file-input" data-file-input="media" accept={MEDIA_INPUT_ACCEPT} multiple hidden onChange={(event) => void import_from_file_input(event.currentTarget)} />
      <input type="file" className="file-input" data-file-input="surface-media" accept={SURFACE_MEDIA_INPUT_ACCEPT} multiple hidden
        onChange={(event) => void import_from_file_input(event.currentTarget, projectStore, "surfaces")} />
      <div className="left-panel-shell">
        <div className="left-tab-rail" role="tablist" aria-label={t("panel.assetTabs")} aria-orientation="vertical" onKeyDown={onRailKey}>
          {LEFT_TABS.map((id) => {
            const { key, icon: Icon } = TAB_LOOK[id];
            return (
              <button
                key={id}
                type="button"
                role="tab"
                id={`left-tab-${id}`}
                data-tab={id}
                aria-selected={tab === id}
                aria-controls="left-tab-content"
                tabIndex={tab === id ? 0 : -1}
                className={`left-tab-button${tab === id ? " active" : ""}`}
                onClick={() => frame.selectLeftTab(id)}
              >
                <Icon />
                <span>{t(key)}</span>
              </button>
            );
          })}
        </div>
        <div className="panel-body left-tab-content" id="left-tab-content" role="tabpanel" aria-labelledby={`left-tab-${tab}`}>
          {content[tab]()}
        </div>
      </div>
      {backgroundRenderers}
    </section>
  );
}
