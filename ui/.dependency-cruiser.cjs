// The front end's rooms, top to bottom (ui/README.md). A room imports only
// the rooms below it; ui/shell, on top, is imported by nothing but the page's
// entry point and the browser tests' pages (ui/tests), which stand above all.
const LAYERS = ["shell", "projection", "inspector", "timeline", "bake", "media", "preview", "bake_rules", "engine", "i18n", "host", "project"];

const under = (rooms) => `^(${rooms.join("|")})/`;
const TEST = "\\.test\\.tsx?$";
// Test files and the doubles and fixtures only tests use.
const TEST_SUPPORT = `${TEST}|^tests/|(^|/)(test_|fake_)[^/]*$`;

module.exports = {
  forbidden: [
    {
      name: "shell-from-entry-points-only",
      comment: "ui/shell is the editor's frame; no other room imports it.",
      severity: "error",
      from: { pathNot: under(["shell", "tests"]) },
      to: { path: under(["shell"]) },
    },
    ...LAYERS.slice(1).map((room, index) => ({
      name: `${room}-imports-only-below`,
      comment: `${room} imports none of the rooms above it: ${LAYERS.slice(0, index + 1).join(", ")}.`,
      severity: "error",
      from: { path: under([room]) },
      to: { path: under(LAYERS.slice(0, index + 1)) },
    })),
    {
      name: "no-circle-between-rooms",
      comment: "Two rooms never import each other, not even through a third.",
      severity: "error",
      scope: "folder",
      from: { path: "^[^/]+$" },
      to: { path: "^[^/]+$", circular: true },
    },
    {
      name: "no-circle-between-modules",
      comment: "Two modules never import each other, not even through a third, types included.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "test-support-only-in-tests",
      comment: "Production code never imports tests, their fixtures or their doubles.",
      severity: "error",
      from: { pathNot: TEST_SUPPORT },
      to: { path: TEST_SUPPORT },
    },
  ],
  options: {
    tsPreCompilationDeps: true,
    exclude: { path: "^(node_modules|dist)/" },
    doNotFollow: { path: "node_modules" },
  },
};
