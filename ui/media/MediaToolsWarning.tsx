// The preview's badge for missing media tools, shown once the check has
// answered and ffmpeg or ffprobe is missing.
import { useI18n } from "../shell/i18n/I18nProvider";
import { useMediaJobs } from "./media_jobs";

export function MediaToolsWarning() {
  const { t } = useI18n();
  const status = useMediaJobs((state) => state.toolsStatus);
  if (!status || (status.ffmpeg && status.ffprobe)) return null;
  return (
    <span className="proxy-warning" role="status" title={t("media.toolsMissingDetails")}>
      {t("media.toolsMissing")}
    </span>
  );
}
