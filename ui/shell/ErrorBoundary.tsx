// The last stop for a render failure anywhere below: instead of an empty page
// (with the splash possibly still up) the user reads what went wrong and can
// reload.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useI18n } from "../i18n/I18nProvider";
import { hide_startup_splash } from "../host/splash";

function failure_text(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

function EditorFailure({ error }: { error: unknown }) {
  const { t } = useI18n();
  return (
    <div className="editor-failure" role="alert">
      <h1>{t("error.editorFailed")}</h1>
      <pre className="editor-failure-text">{failure_text(error)}</pre>
      <button type="button" onClick={() => window.location.reload()}>
        {t("error.reload")}
      </button>
    </div>
  );
}

interface ErrorBoundaryState {
  failed: boolean;
  error: unknown;
}

export class ErrorBoundary extends Component<{ children?: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("The page failed to render:", error, info.componentStack);
    hide_startup_splash();
  }

  render() {
    return this.state.failed ? <EditorFailure error={this.state.error} /> : this.props.children;
  }
}
