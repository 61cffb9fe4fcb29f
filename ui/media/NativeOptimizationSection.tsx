// The media inspector's HAP section of a video item: advice, the state of its
// HAP version, and the buttons that make one or cancel the conversion.
import type { FileMediaItem } from "../project/model";
import { useI18n } from "../i18n/I18nProvider";
import { cancel_hap_conversion } from "./hap_conversion";
import { useMediaJobs } from "./media_jobs";
import "./media.css";

export interface NativeOptimizationSectionProps {
  item: FileMediaItem;
  /** Engine switch on and native source "hap". */
  hapGenerationOn: boolean;
  onOptimize: () => void;
}

export function NativeOptimizationSection({ item, hapGenerationOn, onOptimize }: NativeOptimizationSectionProps) {
  const { t } = useI18n();
  const stopping = useMediaJobs((state) => state.hapStopping.includes(item.path));
  const large = (item.width ?? 0) >= 3840 || (item.height ?? 0) >= 2160;
  const directHap = item.nativeOptimizedKind !== "none" && item.nativeOptimizedPath === undefined && item.nativeOptimizedStatus !== "pending";
  const button = (label: string) => (
    <button type="button" className="media-text-button" disabled={!hapGenerationOn} onClick={onOptimize}>
      {label}
    </button>
  );
  let status;
  if (directHap) status = <span>✓ Direct HAP playback active.</span>;
  else if (item.nativeOptimizedStatus === "available") status = <>
      <span>✓ Optimized HAP media active.</span>
      {button("Re-optimize")}
    </>;
  else if (item.nativeOptimizedStatus === "pending") status = <>
      <span className="media-spinner" aria-hidden="true" />
      <span>{stopping ? t("media.stopping") : "Optimizing (Converting to HAP)..."}</span>
      <button type="button" className="media-text-button" disabled={stopping} onClick={() => cancel_hap_conversion(item.path)}>
        {t("media.cancelHap")}
      </button>
    </>;
  else status = <>
      {item.nativeOptimizedStatus === "failed" ? <span role="alert">⚠ Optimization failed.</span> : null}
      {button("Optimize for Native Playback")}
    </>;
  return (
    <section className="native-optimization-section" aria-label={t("native.optimization")}>
      <h4>{t("native.optimization")}</h4>
      <div className="native-optimization-box">
        💡 <strong>{t(large ? "native.highlyRecommended" : "native.recommendation")}</strong> {t(large ? "native.optimization4k" : "native.optimizationLayers")}
      </div>
      <div className="native-optimization-box">
        ⚠ <strong>{t("native.warning")}</strong> {t("native.warningDetails")}
      </div>
      {!hapGenerationOn ? <div>HAP cache generation is disabled while Native Playback Source is set to Original.</div> : null}
      <div className="native-optimization-status">{status}</div>
    </section>
  );
}
