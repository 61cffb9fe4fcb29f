// The page's route, chosen by its query: output windows load
// "index.html?window=projection-output&displayId={}", the main window none.
function query(search: string | undefined): URLSearchParams {
  return new URLSearchParams(search ?? (typeof window === "undefined" ? "" : window.location.search));
}

export function is_projection_output_route(search?: string): boolean {
  return query(search).get("window") === "projection-output";
}

export function route_display_id(search?: string): string | null {
  return query(search).get("displayId");
}
