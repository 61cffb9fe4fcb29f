// Closing the main window of a show that was never saved, as the user
// answers it: the unsaved-changes question, Don't Save, and the program's
// end with status 0 (recorded by the session's wrapper in `work`).
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";

import { until } from "../webdriver_client.mjs";

export async function close_without_saving(client, work) {
  await client.script("window.__QIRO_HOST__.window.close(); return true").catch(() => {});
  await until("the unsaved-changes question", () => client.script("return !!document.querySelector('.unsaved-changes-dialog')"), 30000);
  // The program ends under the click, so WebDriver may answer it with an error.
  await client.clickElement(".unsaved-changes-dialog .dialog-footer button:nth-child(1)").catch(() => {});
  // The wrapper makes the file before it writes the status into it.
  const status = () => (existsSync(`${work}/qiro.status`) ? readFileSync(`${work}/qiro.status`, "utf8").trim() : "");
  await until("the program's end", () => status() !== "", 60000);
  assert.equal(status(), "0");
}
