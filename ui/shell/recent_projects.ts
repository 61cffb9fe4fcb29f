// The recent-projects list: at most five entries, newest first, ids unique.
import { display_project_name } from "../project/media";
import { STORAGE_KEYS, read_storage_json, write_storage_json } from "../host/storage";

export const MAX_RECENT_PROJECTS = 5;

export interface RecentProjectEntry {
  id: string;
  name: string;
  path?: string;
  updatedAt: number;
}

function is_recent_project_entry(value: unknown): value is RecentProjectEntry {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.id === "string" &&
    typeof entry.name === "string" &&
    (entry.path === undefined || typeof entry.path === "string") &&
    typeof entry.updatedAt === "number"
  );
}

export function read_recent_projects(): RecentProjectEntry[] {
  const value = read_storage_json(STORAGE_KEYS.recentProjects);
  if (!Array.isArray(value)) return [];
  return value.filter(is_recent_project_entry).slice(0, MAX_RECENT_PROJECTS);
}

export function write_recent_projects(entries: RecentProjectEntry[]): void {
  write_storage_json(STORAGE_KEYS.recentProjects, entries);
}

// Both take the frame's copy of the list (the stored one by default), store
// the updated list and return it.
export function remember_recent_project(
  { name, path }: { name: string; path?: string },
  current: RecentProjectEntry[] = read_recent_projects(),
): RecentProjectEntry[] {
  const id = path ?? name;
  const entry: RecentProjectEntry = { id, name: display_project_name(name, path), updatedAt: Date.now() };
  if (path !== undefined) entry.path = path;
  const next = [entry, ...current.filter((other) => other.id !== id)].slice(0, MAX_RECENT_PROJECTS);
  write_recent_projects(next);
  return next;
}

export function forget_recent_project(
  id: string,
  current: RecentProjectEntry[] = read_recent_projects(),
): RecentProjectEntry[] {
  const next = current.filter((entry) => entry.id !== id);
  write_recent_projects(next);
  return next;
}
