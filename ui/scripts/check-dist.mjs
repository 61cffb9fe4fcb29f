// Fails when the built front end is not exactly the files listed in
// dist-files.json: the native build embeds that fixed set by name.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..");
const distDir = join(uiDir, "dist");
const expected = JSON.parse(readFileSync(join(uiDir, "dist-files.json"), "utf8")).slice().sort();

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? walk(path) : ["/" + relative(distDir, path).split(sep).join("/")];
  });
}

let actual;
try {
  actual = walk(distDir).sort();
} catch (error) {
  console.error(`ui/dist cannot be read: ${error.message}`);
  process.exit(1);
}
const missing = expected.filter((path) => !actual.includes(path));
const unexpected = actual.filter((path) => !expected.includes(path));
if (missing.length || unexpected.length) {
  console.error("ui/dist differs from ui/dist-files.json");
  if (missing.length) console.error(`  missing: ${missing.join(", ")}`);
  if (unexpected.length) console.error(`  unexpected: ${unexpected.join(", ")}`);
  process.exit(1);
}
