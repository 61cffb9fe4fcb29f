// The preview panel's playback controls: move to the beginning, play or
// pause, repeat and the speed, all through the engine's transport.
import { PLAYBACK_RATES } from "../engine/editor_transport";
import { useEditorTransport, useTransportState } from "../engine/EditorEngineProvider";
import { useProjectStore } from "../project/use_project_store";
import { useI18n } from "../i18n/I18nProvider";
import { BeginningIcon, PauseIcon, PlayIcon, RepeatIcon } from "./icons";

export function PlaybackControls({ hasSequence }: { hasSequence: boolean }) {
  const { t } = useI18n();
  const transport = useEditorTransport();
  const playing = useProjectStore((state) => state.isPlaying);
  const { isLooping: loop, playbackRate: rate } = useTransportState();
  const playLabel = playing ? t("common.pause") : t("common.play");
  return (
    <div className="preview-playback-controls" role="group" aria-label={t("preview.controls")}>
      <button type="button" aria-label={t("common.moveBeginning")} title={t("common.moveBeginning")} disabled={!hasSequence} onClick={() => transport.moveToBeginning()}>
        <BeginningIcon />
      </button>
      <button type="button" className="preview-play-button" aria-label={playLabel} title={playLabel} disabled={!hasSequence} onClick={() => transport.togglePlayback()}>
        {playing ? <PauseIcon /> : <PlayIcon />}
      </button>
      <button
        type="button"
        className={loop ? "active" : undefined}
        aria-pressed={loop}
        aria-label={t("preview.toggleRepeat")}
        title={`${t("common.repeat")} (R)`}
        disabled={!hasSequence}
        onClick={() => transport.toggleLoop()}
      >
        <RepeatIcon />
      </button>
      <select
        className="preview-speed-select"
        aria-label={t("common.playbackSpeed")}
        title={t("common.playbackSpeed")}
        value={rate}
        disabled={!hasSequence}
        onChange={(event) => transport.setPlaybackRate(Number(event.target.value))}
      >
        {PLAYBACK_RATES.map((value) => (
          <option key={value} value={value}>{`${value}x`}</option>
        ))}
      </select>
    </div>
  );
}

