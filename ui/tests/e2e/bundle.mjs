// Bundles a front-end module (React included) into one script for a test page.
// Stylesheets it imports are injected as style elements.
import { readFile } from "node:fs/promises";
import { build } from "rolldown";

const inline_css = {
  name: "inline-css",
  async load(id) {
    if (!id.endsWith(".css")) return null;
    const css = await readFile(id, "utf8");
    const code = `const style = document.createElement("style"); style.textContent = ${JSON.stringify(css)}; document.head.append(style);`;
    return { code, moduleType: "js" };
  },
};

export async function bundle_for_page(entry, globalName) {
  const result = await build({
    input: entry,
    write: false,
    plugins: [inline_css],
    transform: { define: { "process.env.NODE_ENV": '"production"' } },
    output: { format: "iife", name: globalName },
  });
  return result.output[0].code;
}
