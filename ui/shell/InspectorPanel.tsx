// The inspector column, shown while the inspector is on: the inspectors of
// the other areas for the focused selection.
import type { ReactNode } from "react";
import { useI18n } from "./i18n/I18nProvider";
import { PanelPlaceholder } from "./LeftPanel";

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
