// The preview panel: the inspector toggle, the stage with its side pane and
// world pane (notices, badges, the preview itself, toasts), the quality menu,
// the playback controls and the editor's sound.
import { useEffect, useMemo, useRef, useState, type ChangeEvent, type CSSProperties, type PointerEvent, type ReactNode } from "react";
import { EditorAudioMixer } from "../engine/EditorAudioMixer";
import { useNativeEngineValue, useTransportState } from "../engine/EditorEngineProvider";
import { use_panel_playback_rate } from "../engine/panel_playback_rate";
import type { Sequence } from "../project/model";
import { active_sequence } from "../project/selection";
import { useProjectStore } from "../project/use_project_store";
import { notice_clip_name } from "../engine/clip_notices";
import { side_pane, type SidePane } from "./editor_views";
import { useEditorServices } from "./editor_services";
import { useFrame, useFrameStore } from "./frame_context";
import type { PreviewQualityLevel } from "./frame_store";
import { native_runtime_available } from "../host/host";
import { useI18n } from "../i18n/I18nProvider";
import type { TranslationKey } from "../i18n/en";
import { CloseIcon, SlidersIcon } from "./icons";
import { PanelPlaceholder } from "./PanelSlots";
import { DEFAULT_SPLIT_FRACTION, resized_split_width, start_pointer_drag } from "./panel_resize";
import { performance_prompt_condition } from "./performance_prompt";
import { PlaybackControls } from "./PlaybackControls";
import { QUALITY_LEVELS } from "../preview/quality_labels";
import { useEditorViews } from "./use_editor_views";

export const SURFACE_TUTORIAL_MS = 10000;

function InspectorToggle() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const shown = useFrame((state) => state.inspectorShown);
  const label = shown ? t("preview.hideInspector") : t("preview.showInspector");
  return (
    <button
      type="button"
      className="inspector-float-toggle"
      aria-expanded={shown}
      aria-pressed={shown}
      aria-label={label}
      title={label}
      onClick={() => frame.toggleInspector()}
    >
      <SlidersIcon />
    </button>
  );
}

function QualityMenu() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const { settings } = useEditorServices();
  const auto = useFrame((state) => state.previewQualityAuto);
  const manual = useFrame((state) => state.previewQualityManual);
  const host = native_runtime_available();

  const onChange = (event: ChangeEvent<HTMLSelectElement>) => {
    const value = event.target.value;
    if (value === "open-folder") settings.open_proxy_folder();
    else if (value === "clear-proxies") settings.clear_proxy_folder();
    else if (value === "auto") frame.setPreviewQualityAuto();
    else frame.setPreviewQualityManual(value as PreviewQualityLevel);
  };

  return (
    <select
      className="preview-quality-select"
      aria-label={t("preview.quality")}
      title={t("preview.editorQuality")}
      value={auto ? "auto" : manual}
      onChange={onChange}
    >
      <option value="auto">{t("preview.auto")}</option>
      {QUALITY_LEVELS.map(([level, key]) => (
        <option key={level} value={level}>
          {`${t("preview.qualityPrefix")} ${t(key)}`}
        </option>
      ))}
      <option value="open-folder" disabled={!host}>
        {t("preview.proxyFolder")}
      </option>
      <option value="clear-proxies" disabled={!host}>
        {t("preview.clearProxies")}
      </option>
    </select>
  );
}

function Badges() {
  const { t } = useI18n();
  const tools = useFrame((state) => state.mediaToolsStatus);
  const nativeIssue = useNativeEngineValue((state) => state.issue);
  const toolsMissing = tools !== null && (!tools.ffmpeg || !tools.ffprobe);
  if (!toolsMissing && nativeIssue === null) return null;
  return (
    <div className="preview-grid-controls">
      {toolsMissing && (
        <span className="proxy-warning" role="note" tabIndex={0} title={t("media.toolsMissingDetails")} aria-description={t("media.toolsMissingDetails")}>
          {t("media.toolsMissing")}
        </span>
      )}
      {nativeIssue !== null && (
        <span className="native-warning" role="note" tabIndex={0} title={nativeIssue} aria-description={nativeIssue}>
          {t("preview.nativeIssue")}
        </span>
      )}
    </div>
  );
}

const SHOWN_CLIP_NOTICES = 4;

// What the engine leaves out or thins, named per clip, until dismissed (a new
// clip or cause shows it again).
function ClipNoticeBanner() {
  const { t } = useI18n();
  const notices = useNativeEngineValue((state) => state.clipNotices);
  const project = useProjectStore((state) => state.project);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const signature = notices.map((notice) => `${notice.kind}:${notice.clipId}`).join("|");
  if (notices.length === 0 || dismissed === signature) return null;
  return (
    <div className="clip-notice-banner" role="status" aria-live="polite">
      <div className="clip-notice-text">
        <p className="clip-notice-title">{t("preview.clipNoticesTitle", String(notices.length))}</p>
        <ul>
          {notices.slice(0, SHOWN_CLIP_NOTICES).map((notice) => (
            <li key={`${notice.kind}:${notice.clipId}`} title={notice.detail}>
              {t(`preview.clipNotice.${notice.kind}` as TranslationKey, notice_clip_name(project, notice))}
              {notice.detail && <span className="clip-notice-detail"> ({notice.detail})</span>}
            </li>
          ))}
          {notices.length > SHOWN_CLIP_NOTICES && <li>{t("preview.clipNoticesMore", String(notices.length - SHOWN_CLIP_NOTICES))}</li>}
        </ul>
      </div>
      <button type="button" className="clip-notice-dismiss" aria-label={t("preview.clipNoticesDismiss")} title={t("preview.clipNoticesDismiss")} onClick={() => setDismissed(signature)}>
        <CloseIcon size={10} />
      </button>
    </div>
  );
}

function HoldStillNotice() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const playing = useProjectStore((state) => state.isPlaying);
  const outputsOpen = useFrame((state) => state.outputWindowsOpen);
  const freeze = useFrame((state) => state.editorPreviewMode === "freeze");
  if (!(outputsOpen && playing && freeze)) return null;
  return (
    <div className="output-preview-hold-still">
      <p>{t("preview.outputActiveHoldStill")}</p>
      <button type="button" onClick={() => frame.openSettings(true)}>
        {t("preview.changeSettings")}
      </button>
    </div>
  );
}

// Shown the first time a surface is selected in this page, never again.
function SurfaceTutorialToast() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const shownAt = useFrame((state) => state.surfaceTutorialShownAt);
  const surfaceSelected = useProjectStore(
    (state) => state.selection.type === "projectionTarget" && state.project.surfaces.some((surface) => surface.id === state.selection.id),
  );
  const offered = useRef(false);

  useEffect(() => {
    if (!surfaceSelected) {
      frame.setSurfaceTutorialShownAt(null);
      return undefined;
    }
    if (offered.current) return undefined;
    const timer = setTimeout(() => {
      offered.current = true;
      frame.setSurfaceTutorialShownAt(Date.now());
    }, 0);
    return () => clearTimeout(timer);
  }, [surfaceSelected, frame]);

  useEffect(() => {
    if (shownAt === null) return undefined;
    const timer = setTimeout(() => frame.setSurfaceTutorialShownAt(null), Math.max(0, shownAt + SURFACE_TUTORIAL_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [shownAt, frame]);

  if (shownAt === null) return null;
  return (
    <div className="surface-tutorial-toast" role="status" aria-live="polite">
      <span>{t("preview.resetTutorial")}</span>
      <button type="button" aria-label={t("common.close")} title={t("common.close")} onClick={() => frame.setSurfaceTutorialShownAt(null)}>
        <CloseIcon size={10} />
      </button>
    </div>
  );
}

// Offered once per page load, when a large project stutters in the outputs.
function PerformanceToast() {
  const { t } = useI18n();
  const frame = useFrameStore();
  const prompt = useFrame((state) => state.performancePrompt);
  const outputWindowsOpen = useFrame((state) => state.outputWindowsOpen);
  const isSeeking = useTransportState().isScrubbing;
  const report = useFrame((state) => state.outputPerformance);
  const isPlaying = useProjectStore((state) => state.isPlaying);
  const mediaItems = useProjectStore((state) => state.project.mediaItems);
  const sequenceFps = useProjectStore((state) => active_sequence(state.project)?.fps);
  const stutters = performance_prompt_condition({ mediaItems, outputWindowsOpen, isPlaying, isSeeking, report, sequenceFps });
  const offered = useRef(false);

  useEffect(() => {
    if (!stutters || offered.current) return;
    offered.current = true;
    setTimeout(() => frame.setPerformancePrompt("shown"), 0);
  }, [stutters, frame]);

  if (prompt !== "shown") return null;
  const answer = (yes: boolean) => {
    frame.setPerformancePrompt("answered");
    if (yes) frame.setPerformanceHelpOpen(true);
  };
  return (
    <div className="performance-issue-toast" role="status" aria-live="polite">
      <span>{t("dialog.performanceIssueMessage")}</span>
      <button type="button" onClick={() => answer(true)}>
        {t("dialog.performanceIssueYes")}
      </button>
      <button type="button" onClick={() => answer(false)}>
        {t("dialog.performanceIssueNo")}
      </button>
    </div>
  );
}

// The sound of the sequence the preview shows, in step with the playhead.
function PreviewAudio({ sequence }: { sequence: Sequence }) {
  const { isScrubbing, playbackRate } = useTransportState();
  const currentTime = useProjectStore((state) => state.currentTime);
  const isPlaying = useProjectStore((state) => state.isPlaying);
  const mediaItems = useProjectStore((state) => state.project.mediaItems);
  const sequences = useProjectStore((state) => state.project.sequences);
  const surfaces = useProjectStore((state) => state.project.surfaces);
  return (
    <EditorAudioMixer
      activeSequence={sequence}
      currentTime={currentTime}
      isPlaying={isPlaying && !isScrubbing}
      playbackRate={playbackRate}
      mediaItems={mediaItems}
      sequences={sequences}
      surfaces={surfaces}
    />
  );
}

const SIDE_PANE_LABEL: Record<SidePane["kind"], TranslationKey> = {
  "input-view": "panel.inputView",
  "sequence-view": "panel.sequenceView",
  "source-video": "panel.sourceVideo",
};

export interface PreviewPanelProps {
  // the preview stage, given the quality control it shows; a placeholder until it exists
  renderStage?: (qualityControl: ReactNode) => ReactNode;
  // the side pane's content by its kind, where that view exists
  renderSidePane?: (pane: SidePane) => ReactNode;
}

export function PreviewPanel({ renderStage, renderSidePane }: PreviewPanelProps) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const stageRef = useRef<HTMLDivElement>(null);
  const splitWidth = useFrame((state) => state.previewSplitWidth);
  // Compared as text, so an equal pane keeps its identity between renders.
  const paneKey = useProjectStore((state) => JSON.stringify(side_pane(state)));
  const pane = useMemo(() => JSON.parse(paneKey) as SidePane | null, [paneKey]);
  const { previewSequence } = useEditorViews();
  const panelRef = useRef<HTMLElement>(null);
  use_panel_playback_rate(panelRef, useTransportState().playbackRate);

  const onSplitDown = (event: PointerEvent<HTMLDivElement>) => {
    const stage = stageRef.current;
    if (event.button !== 0 || !stage) return;
    const stageWidth = stage.getBoundingClientRect().width;
    if (stageWidth <= 0) return;
    const laidOut = Number.parseFloat(getComputedStyle(stage).gridTemplateColumns.split(" ")[0] ?? "");
    const start = Number.isFinite(laidOut) && laidOut > 0 ? laidOut : stageWidth * DEFAULT_SPLIT_FRACTION;
    start_pointer_drag(event, {
      bodyClasses: ["preview-split-resizing"],
      move: (dx) => frame.setPreviewSplitWidth(resized_split_width(start, dx, stage.getBoundingClientRect().width)),
    });
  };

  const stageStyle = (splitWidth === null ? {} : { "--preview-split-pane-width": `${splitWidth}px` }) as CSSProperties;
  const quality = <QualityMenu />;

  return (
    <section ref={panelRef} className="panel preview-panel" aria-label={t("panel.preview")}>
      <div ref={stageRef} className={`preview-stage${pane ? " preview-stage-split" : ""}`} style={stageStyle}>
        {pane && (
          <div className={`preview-side-pane preview-side-pane-${pane.kind}`} aria-label={t(SIDE_PANE_LABEL[pane.kind])}>
            {renderSidePane?.(pane) ?? <PanelPlaceholder label={t(SIDE_PANE_LABEL[pane.kind])} />}
          </div>
        )}
        {pane && (
          <div className="preview-split-resizer" role="separator" aria-orientation="vertical" aria-label="Resize preview side pane" onPointerDown={onSplitDown} />
        )}
        <div className="preview-world-pane">
          <HoldStillNotice />
          <Badges />
          <ClipNoticeBanner />
          {renderStage?.(quality) ?? (
            <div className="preview-stage-placeholder">
              <div className="preview-stage-toolbar">{quality}</div>
              <PanelPlaceholder label={t("panel.preview")} />
            </div>
          )}
          <SurfaceTutorialToast />
          <PerformanceToast />
        </div>
      </div>
      <InspectorToggle />
      <PlaybackControls hasSequence={previewSequence !== null} />
      {previewSequence && <PreviewAudio sequence={previewSequence} />}
    </section>
  );
}
