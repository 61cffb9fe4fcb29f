// The frame's places for the panels of other areas: a plain placeholder
// holds each place until its panel is wired in.
import type { ReactNode } from "react";
import { useI18n } from "../i18n/I18nProvider";

export function PanelPlaceholder({ label }: { label: string }) {
  return (
    <div className="panel-placeholder" role="note">
      {label}
    </div>
  );
}

// The inspector column, shown while the inspector is on.
export function InspectorPanel({ children }: { children?: ReactNode }) {
  const { t } = useI18n();
  return (
    <section className="panel inspector-panel" aria-label={t("panel.inspector")}>
      <div className="panel-body property-list">{children ?? <PanelPlaceholder label={t("panel.inspector")} />}</div>
    </section>
  );
}

export function TimelineSlot({ children }: { children?: ReactNode }) {
  const { t } = useI18n();
  return (
    <section className="panel timeline-panel" aria-label={t("panel.timeline")}>
      {children ?? <PanelPlaceholder label={t("panel.timeline")} />}
    </section>
  );
}
