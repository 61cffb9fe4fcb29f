// Play and pause, repeat, jump to the beginning and the speed select of the
// editor's preview panel.
import type { ChangeEvent } from "react";
import type { ProjectStore } from "../project/store";
import { useStoreSelector } from "../project/use_project_store";
import { useI18n } from "../shell/i18n/I18nProvider";
import { PLAYBACK_RATES } from "./editor_transport";
import { useEditorTransport, useTransportState } from "./EditorEngineProvider";
import "./transport_controls.css";

function Icon({ path }: { path: string }) {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" focusable="false">
      <path d={path} fill="currentColor" />
    </svg>
  );
}

const ICONS = {
  beginning: "M6 5h2v14H6zM20 5v14L9.5 12z",
  play: "M8 5v14l11-7z",
  pause: "M7 5h4v14H7zM13 5h4v14h-4z",
  repeat: "M7 7h10v3l4-4-4-4v3H5v6h2zm10 10H7v-3l-4 4 4 4v-3h12v-6h-2z",
};

export function EditorTransportControls({ store, disabled }: { store: ProjectStore; disabled: boolean }) {
  const { t } = useI18n();
  const transport = useEditorTransport();
  const { isLooping, playbackRate } = useTransportState();
  const playing = useStoreSelector(store, (state) => state.isPlaying);
  const playLabel = playing ? "Pause" : "Play";
  const repeatTitle = `${t("common.repeat")} (R)`;

  const changeRate = (event: ChangeEvent<HTMLSelectElement>) => transport.setPlaybackRate(Number(event.target.value));

  return (
    <div className="preview-playback-controls" role="group" aria-label={t("preview.controls")}>
      <button type="button" aria-label={t("common.moveBeginning")} title={t("common.moveBeginning")} disabled={disabled} onClick={() => transport.moveToBeginning()}>
        <Icon path={ICONS.beginning} />
      </button>
      <button type="button" className="play-toggle" aria-label={playLabel} title={playLabel} disabled={disabled} onClick={() => transport.togglePlayback()}>
        <Icon path={playing ? ICONS.pause : ICONS.play} />
      </button>
      <button
        type="button"
        className={isLooping ? "active" : undefined}
        aria-pressed={isLooping}
        aria-label={t("preview.toggleRepeat")}
        title={repeatTitle}
        disabled={disabled}
        onClick={() => transport.toggleLoop()}
      >
        <Icon path={ICONS.repeat} />
      </button>
      <select aria-label={t("common.playbackSpeed")} title={t("common.playbackSpeed")} value={playbackRate} disabled={disabled} onChange={changeRate}>
        {PLAYBACK_RATES.map((rate) => (
          <option key={rate} value={rate}>
            {rate}x
          </option>
        ))}
      </select>
    </div>
  );
}
