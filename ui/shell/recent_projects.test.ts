import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forget_recent_project, read_recent_projects, remember_recent_project } from "./recent_projects";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

function store(values: Record<string, string>) {
  for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
}

const entry = (id: string, updatedAt = 1) => ({ id, name: id, path: id, updatedAt });

describe("recent projects", () => {
  it.each<[string, Record<string, string>, unknown]>([
    ["unparsable", { "qiro.recentProjects.v1": "{oops" }, []],
    ["not an array", { "qiro.recentProjects.v1": '{"id":"a"}' }, []],
    [
      "invalid elements dropped",
      { "qiro.recentProjects.v1": JSON.stringify([null, 3, { id: "a", name: "a" }, { id: "b", name: "b", path: 7, updatedAt: 1 }, entry("c")]) },
      [entry("c")],
    ],
  ])("a stored list that is %s falls back", (_name, values, expected) => {
    store(values);
    expect(read_recent_projects()).toEqual(expected);
  });

  it("reads only the first five valid entries", () => {
    store({ "qiro.recentProjects.v1": JSON.stringify(["a", "b", "c", "d", "e", "f", "g"].map((id) => entry(id))) });
    expect(read_recent_projects().map((e) => e.id)).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("puts a remembered project first, once, and keeps at most five", () => {
    vi.spyOn(Date, "now").mockReturnValue(1000);
    store({ "qiro.recentProjects.v1": JSON.stringify(["/a", "/b", "/c", "/d", "/e"].map((id) => entry(id))) });
    const list = remember_recent_project({ name: "ignored", path: "/c" });
    expect(list.map((e) => e.id)).toEqual(["/c", "/a", "/b", "/d", "/e"]);
    expect(list[0]).toEqual({ id: "/c", name: "c", path: "/c", updatedAt: 1000 });
    expect(remember_recent_project({ name: "x", path: "/new.qiro" }).map((e) => e.id)).toEqual(["/new.qiro", "/c", "/a", "/b", "/d"]);
    expect(read_recent_projects()).toHaveLength(5);
  });

  it("keys projects without a path by their name", () => {
    remember_recent_project({ name: "Show" });
    const list = remember_recent_project({ name: "Show" });
    expect(list).toHaveLength(1);
    expect(list[0]).not.toHaveProperty("path");
    expect(forget_recent_project("Show")).toEqual([]);
    expect(read_recent_projects()).toEqual([]);
  });

  it.each([
    ["", "D:\\shows\\Hall.QIRO", "Hall"],
    ["", "D:\\shows\\hall.json", "hall.json"],
    ["  My Show ", undefined, "My Show"],
    ["  ", "/shows/.qiro", "Untitled QIRO Project"],
  ])("name %j with path %j is listed as %j", (name, path, expected) => {
    expect(remember_recent_project({ name, path })[0].name).toBe(expected);
  });
});
