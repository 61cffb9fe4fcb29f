// The menu bar, which is also the window's title bar: logo, menu titles, the
// drag region, the projection controls and the window buttons.
import { ProxyStatusIndicator } from "../media/ProxyStatusIndicator";
import type { MouseEvent } from "react";
import { projection_toggle_title } from "../project/outputs";
import { useProjectStore } from "../project/use_project_store";
import { useFrame, useFrameStore } from "./frame_context";
import type { AppMenuType } from "./frame_store";
import { close_window, minimize_window, native_runtime_available, toggle_maximize_window } from "../host/host";
import { useI18n } from "../i18n/I18nProvider";
import { CloseIcon, MaximizeIcon, MinimizeIcon } from "./icons";
import { app_menu_position } from "./menu_model";

const MENU_TITLES: readonly [AppMenuType, "menu.file" | "menu.edit" | "menu.help"][] = [
  ["file", "menu.file"],
  ["edit", "menu.edit"],
  ["help", "menu.help"],
];

// Without the desktop runtime there is no window to act on.
function window_operation(operation: () => Promise<void>, name: string) {
  return () => {
    if (!native_runtime_available()) return;
    operation().catch((error: unknown) => console.warn(`Window ${name} failed:`, error));
  };
}

function OutputButton({ onToggle }: { onToggle: (() => void) | null }) {
  const { t } = useI18n();
  const displays = useFrame((state) => state.displays);
  const open = useFrame((state) => state.outputWindowsOpen);
  const busy = useFrame((state) => state.nativeActionRunning);
  const project = useProjectStore((state) => state.project);
  return (
    <button
      type="button"
      className={`app-output-button${open ? " active" : ""}`}
      aria-pressed={open}
      disabled={!native_runtime_available() || busy || onToggle === null}
      title={projection_toggle_title(project, displays)}
      onClick={() => onToggle?.()}
    >
      {t("inspector.output")}
    </button>
  );
}

export interface MenuBarProps {
  // opens or closes the projection output windows; null until that service exists
  onToggleOutputs: (() => void) | null;
}

export function MenuBar({ onToggleOutputs }: MenuBarProps) {
  const { t } = useI18n();
  const frame = useFrameStore();
  const openMenu = useFrame((state) => state.appMenu?.type ?? null);
  const hasDisplays = useFrame((state) => state.displays.length > 0);

  const openTitle = (type: AppMenuType) => (event: MouseEvent<HTMLButtonElement>) => {
    frame.toggleAppMenu({ type, ...app_menu_position(event.currentTarget.getBoundingClientRect()) });
  };

  return (
    <header className="app-menu-bar">
      <img className="app-menu-logo" src="/logo/QIRO_Cw.png" alt="QIRO" width={24} height={24} draggable={false} />
      <nav className="app-menu-nav" aria-label={t("panel.applicationMenu")}>
        {MENU_TITLES.map(([type, key]) => (
          <button
            key={type}
            type="button"
            className={`app-menu-title${openMenu === type ? " active" : ""}`}
            aria-haspopup="menu"
            aria-expanded={openMenu === type}
            onClick={openTitle(type)}
          >
            {t(key)}
          </button>
        ))}
      </nav>
      <div className="app-menu-drag-region" data-qiro-drag-region="" />
      <div className="app-projection-controls">
        <ProxyStatusIndicator />
        {hasDisplays && <OutputButton onToggle={onToggleOutputs} />}
      </div>
      <div className="app-window-controls" role="group" aria-label={t("panel.windowControls")}>
        <button type="button" className="minimize" aria-label={t("common.minimize")} title={t("common.minimize")} onClick={window_operation(minimize_window, "minimize")}>
          <MinimizeIcon />
        </button>
        <button type="button" className="maximize" aria-label={t("common.maximize")} title={t("common.maximize")} onClick={window_operation(toggle_maximize_window, "maximize")}>
          <MaximizeIcon />
        </button>
        <button type="button" className="close" aria-label={t("common.closeWindow")} title={t("common.closeWindow")} onClick={window_operation(close_window, "close")}>
          <CloseIcon />
        </button>
      </div>
    </header>
  );
}
