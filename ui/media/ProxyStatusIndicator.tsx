// The top bar's indicator of proxy and HAP work: a pill with the totals and
// a drop-down with one row per job, each cancellable.
import { useEffect, useRef, useState } from "react";
import type { FileMediaItem, MediaItem } from "../project/model";
import { projectStore } from "../project/store";
import { useProjectStore } from "../project/use_project_store";
import { useI18n } from "../i18n/I18nProvider";
import { cancel_hap_conversion } from "./hap_conversion";
import { useMediaJobs, type ProxyJobProgress } from "./media_jobs";
import { proxyQueue } from "./proxy_queue";
import "./media.css";

export interface ProcessingSummary {
  total: number;
  done: number;
  percent: number;
  featured: ProxyJobProgress | undefined;
  converting: FileMediaItem[];
  count: number;
}

export function processing_summary(jobs: readonly ProxyJobProgress[], mediaItems: readonly MediaItem[]): ProcessingSummary {
  const converting = mediaItems.filter((item): item is FileMediaItem => item.type === "video" && item.nativeOptimizedStatus === "pending");
  const total = jobs.reduce((sum, job) => sum + job.totalTasks, 0);
  const done = jobs.reduce((sum, job) => sum + job.completedTasks, 0);
  return {
    total,
    done,
    percent: total === 0 ? 0 : Math.min(100, Math.round((done / total) * 100)),
    featured: jobs.find((job) => job.status === "processing") ?? jobs[0],
    converting,
    count: jobs.length + converting.length,
  };
}

const update_by_path = (path: string, patch: Partial<MediaItem>) => projectStore.updateMediaProxyByPath(path, patch);

export function ProxyStatusIndicator() {
  const { t } = useI18n();
  const jobs = useMediaJobs((state) => state.proxyJobs);
  const held = useMediaJobs((state) => state.proxiesHeld);
  const hapStopping = useMediaJobs((state) => state.hapStopping);
  const mediaItems = useProjectStore((state) => state.project.mediaItems);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement | null>(null);
  const summary = processing_summary(jobs, mediaItems);

  useEffect(() => {
    if (!open) return;
    const close = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", close);
    return () => document.removeEventListener("pointerdown", close);
  }, [open]);

  if (summary.count === 0 && held === 0) return null;
  const parts: string[] = [];
  if (jobs.length > 0) {
    const height = summary.featured?.currentHeight;
    parts.push(t("media.proxyProgress", summary.done, summary.total, height === undefined ? "" : height));
  }
  if (summary.converting.length > 0) parts.push(t("media.hapProgress", summary.converting.length));
  if (held > 0) parts.push(t("media.proxiesHeld", held));
  const cancellable = jobs.some((job) => job.status !== "stopping");

  return (
    <div className="proxy-status-indicator" ref={root} onKeyDown={(event) => event.key === "Escape" && setOpen(false)}>
      <button
        type="button"
        className="proxy-status-pill"
        title={t("media.processingJobs", summary.count)}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        {summary.count > 0 ? <span className="media-spinner" aria-hidden="true" /> : null}
        <span>{parts.join(" · ")}</span>
      </button>
      {open ? (
        <div className="proxy-status-dropdown" role="dialog" aria-label={t("media.processing")}>
          <div className="proxy-status-header">
            <span>{jobs.length > 0 ? t("media.proxyQueue", summary.percent) : t("media.processing")}</span>
            {cancellable ? (
              <button type="button" className="media-text-button" onClick={() => proxyQueue.cancel_proxy_jobs(update_by_path)}>
                {t("media.cancelProxies")}
              </button>
            ) : null}
          </div>
          {held > 0 ? (
            <div className="proxy-status-row proxy-status-held">
              <span className="proxy-status-row-name">{t("media.proxiesHeld", held)}</span>
              <button type="button" className="media-text-button" onClick={() => proxyQueue.resume_proxy_jobs(update_by_path)}>
                {t("media.resumeProxies")}
              </button>
            </div>
          ) : null}
          {summary.converting.map((item) => {
            const stopping = hapStopping.includes(item.path);
            return (
              <div key={item.id} className="proxy-status-row">
                <span className="proxy-status-row-name" title={item.name}>
                  {item.name}
                </span>
                <button
                  type="button"
                  className="media-icon-button"
                  aria-label={`${t("media.cancelHap")}: ${item.name}`}
                  title={t("media.cancelHap")}
                  disabled={stopping}
                  onClick={() => cancel_hap_conversion(item.path)}
                >
                  ×
                </button>
                <span className="proxy-status-row-detail">{stopping ? t("media.stopping") : t("media.convertingTo", item.hasAlpha ? "HAP Alpha" : "HAP")}</span>
                <span className="proxy-status-bar indeterminate">
                  <span />
                </span>
              </div>
            );
          })}
          {jobs.map((job) => {
            const share = job.totalTasks === 0 ? 0 : Math.min(100, Math.round((job.completedTasks / job.totalTasks) * 100));
            return (
              <div key={job.path} className={`proxy-status-row${job.status === "stopping" ? " stopping" : ""}`}>
                <span className="proxy-status-row-name" title={job.name}>
                  {job.name}
                </span>
                <span className="source-time">
                  {job.status === "stopping" ? t("media.stopping") : `${job.completedTasks}/${job.totalTasks}${job.currentHeight !== undefined ? ` - ${job.currentHeight}p` : ""}`}
                </span>
                <span className={`proxy-status-bar${job.status === "stopping" ? " indeterminate" : ""}`}>
                  <span style={job.status === "stopping" ? undefined : { width: `${share}%` }} />
                </span>
              </div>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
