// The projection output page of this build: it names its display and takes
// the splash away.
import { useEffect } from "react";
import { route_display_id } from "./routes";
import { hide_startup_splash } from "./splash";

export function ProjectionOutputPlaceholder() {
  const displayId = route_display_id();
  useEffect(() => hide_startup_splash(), []);
  return (
    <main data-page="projection-output" style={{ padding: "48px 24px" }}>
      <h1>Projection output page</h1>
      <p data-testid="display-id">{displayId ?? "no display"}</p>
    </main>
  );
}
