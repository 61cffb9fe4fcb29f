// The editor frame in a real Chromium: project files through the fake host's
// dialogs (desktop) and through downloads and a file input (browser), the
// keyboard's undo and redo (also under a Korean input method), playback
// through the engine's transport, and panel resizing by drag.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { editor_ready, fakeHostScript, open_editor, page_session, splash_removed } from "./browser.mjs";

let session;
before(async () => {
  session = await page_session();
});
after(async () => {
  await session?.close();
});

async function menu(page, title, item) {
  await page.getByRole("button", { name: title, exact: true }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

async function new_empty_project(page) {
  await menu(page, "File", "New Project");
  await page.getByRole("button", { name: /Start empty/ }).click();
  await page.getByRole("dialog", { name: "Create a new project" }).waitFor({ state: "detached" });
}

const host = (page) => page.evaluate(() => ({ files: window.__fakeHost.files, dialogs: window.__fakeHost.dialogs }));
const set_host = (page, patch) => page.evaluate((p) => Object.assign(window.__fakeHost, p), patch);

// Saves with Ctrl+S and reads back what reached the file.
async function saved_project(page, path) {
  const before = (await host(page)).files[path];
  await page.keyboard.press("Control+s");
  let text;
  for (let i = 0; i < 1200; i += 1) {
    text = (await host(page)).files[path];
    if (text !== undefined && text !== before) break;
    await page.waitForTimeout(50);
  }
  return JSON.parse(text).project;
}

async function next_alert(page, alerts, count) {
  for (let i = 0; alerts.length <= count; i += 1) {
    assert.ok(i < 1200, "no alert came");
    await page.waitForTimeout(50);
  }
  return alerts.at(-1).message;
}

const surface_count = async (page, path) => (await saved_project(page, path)).surfaces.length;

// Moves the handle by (dx, dy) with the mouse and gives the panel's new box.
async function drag(page, handle, dx, dy) {
  const box = await page.locator(handle).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2);
  await page.mouse.move(x + dx, y + dy);
  await page.mouse.up();
}

const width_of = async (page, selector) => (await page.locator(selector).boundingBox()).width;
const height_of = async (page, selector) => (await page.locator(selector).boundingBox()).height;

describe("editor frame, desktop", () => {
  it("creates, saves, edits with undo and redo from the keyboard, and reopens a project", async () => {
    const { context, page, errors, alerts } = await open_editor(session, { initScript: fakeHostScript });
    const path = "/home/user/shows/hall.qiro";
    await new_empty_project(page);

    // A bare name from the save dialog gets ".qiro".
    await set_host(page, { saveAnswer: "/home/user/shows/hall" });
    assert.equal(await surface_count(page, path), 1);
    const firstSave = (await host(page)).dialogs;
    assert.deepEqual(firstSave, [{ kind: "save", options: { defaultPath: "Untitled QIRO Project.qiro", filters: [{ name: "QIRO Project", extensions: ["qiro"] }] } }]);

    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="dust"]').dblclick();
    assert.equal(await surface_count(page, path), 2);
    await page.keyboard.press("Control+z");
    assert.equal(await surface_count(page, path), 1);
    await page.keyboard.press("Control+Shift+z");
    assert.equal(await surface_count(page, path), 2);
    // Under a Korean input method the key reports a jamo; the physical key decides.
    await page.evaluate(() =>
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ㅋ", code: "KeyZ", ctrlKey: true, bubbles: true, cancelable: true })),
    );
    assert.equal(await surface_count(page, path), 1);
    await page.evaluate(() =>
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Process", code: "KeyZ", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })),
    );
    const edited = await saved_project(page, path);
    assert.equal(edited.surfaces.length, 2);
    // Saving again went to the same file without a dialog.
    assert.equal((await host(page)).dialogs.length, 1);

    // Reopen: a fresh project first, then the file through the open dialog.
    await new_empty_project(page);
    await set_host(page, { openAnswer: path });
    await menu(page, "File", "Open");
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("group", { name: "Recent Projects" }).getByRole("menuitem", { name: "hall" }).waitFor();
    await page.keyboard.press("Escape");
    const reopened = await saved_project(page, path);
    assert.deepEqual(reopened.surfaces.map((s) => s.id), edited.surfaces.map((s) => s.id));
    assert.equal((await host(page)).dialogs.at(-1).kind, "open");
    assert.deepEqual(alerts, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("plays through the engine's transport, which tells the native engine the timeline, its rate and its play state", async () => {
    const { context, page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await new_empty_project(page);
    // States travel in the records' array form: revision, time, playing, rate first.
    const states = () =>
      page.evaluate(() => window.__fakeHostCalls.filter((c) => c.command === "update_native_timeline")
        .map(({ args: { timelineState: [syncRevision, currentTime, isPlaying, playbackRate] } }) => ({ syncRevision, currentTime, isPlaying, playbackRate })));
    const next_state = async (test) => {
      for (let i = 0; i < 1200; i += 1) {
        const found = (await states()).find(test);
        if (found) return found;
        await page.waitForTimeout(50);
      }
      assert.fail("no such timeline state came");
    };
    const first = await next_state(() => true);
    assert.equal(first.isPlaying, false);
    const controls = page.getByRole("group", { name: "Preview playback controls" });
    await controls.getByRole("combobox", { name: "Playback speed" }).selectOption("1.5");
    await controls.getByRole("button", { name: "Play" }).click();
    const playing = await next_state((s) => s.isPlaying && s.playbackRate === 1.5);
    await next_state((s) => s.isPlaying && s.currentTime > playing.currentTime);
    await page.keyboard.press("Space");
    await controls.getByRole("button", { name: "Play" }).waitFor();
    const paused = await next_state((s, i, all) => i === all.length - 1 && !s.isPlaying);
    assert.ok(paused.syncRevision > first.syncRevision);
    await controls.getByRole("button", { name: "Move to beginning" }).click();
    await next_state((s, i, all) => i === all.length - 1 && s.currentTime === 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("keeps the project when the file is no project or of another version, and reports a failed save", async () => {
    const { context, page, errors, alerts } = await open_editor(session, { initScript: fakeHostScript });
    const path = "/home/user/show.qiro";
    await new_empty_project(page);
    await set_host(page, { saveAnswer: path });
    const kept = await saved_project(page, path);
    await set_host(page, {
      files: { ...(await host(page)).files, "/home/user/notes.qiro": "hello", "/home/user/v2.qiro": '{"schemaVersion":2,"project":{}}' },
    });
    for (const [file, text] of [["/home/user/notes.qiro", "Project file is not valid JSON."], ["/home/user/v2.qiro", "Project file schema is not supported."]]) {
      const count = alerts.length;
      await set_host(page, { openAnswer: file });
      await menu(page, "File", "Open");
      assert.equal(await next_alert(page, alerts, count), text);
    }
    // Still the same project, still saved to its own path.
    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="stars"]').dblclick();
    const after = await saved_project(page, path);
    assert.equal(after.id, kept.id);
    assert.equal(after.surfaces.length, kept.surfaces.length + 1);

    await set_host(page, { saveError: "Permission denied (os error 13)" });
    const count = alerts.length;
    await page.keyboard.press("Control+s");
    assert.equal(await next_alert(page, alerts, count), `The project could not be saved to ${path}: Permission denied (os error 13)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("resizes the panels by drag within their limits", async () => {
    const { context, page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await drag(page, ".left-panel-resizer", 100, 0);
    assert.equal(await width_of(page, ".media-panel"), 460);
    await drag(page, ".timeline-panel-resizer", 0, -80);
    assert.equal(await height_of(page, ".timeline-panel"), 360);
    await page.getByRole("button", { name: "Show inspector" }).click();
    await drag(page, ".inspector-panel-resizer", -40, 0);
    assert.equal(await width_of(page, ".inspector-panel"), 340);
    // The preview keeps its 420 px: the left panel stops there.
    await drag(page, ".left-panel-resizer", 600, 0);
    assert.equal(await width_of(page, ".media-panel"), 1280 - 340 - 420);
    await drag(page, ".left-panel-resizer", -900, 0);
    assert.equal(await width_of(page, ".media-panel"), 308);
    // Hiding and showing the inspector keeps its width.
    await page.getByRole("button", { name: "Hide inspector" }).click();
    await page.getByRole("button", { name: "Show inspector" }).click();
    assert.equal(await width_of(page, ".inspector-panel"), 340);
    assert.equal(await page.evaluate(() => document.body.className), "");
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("keys on the timeline", () => {
  it("Space on a focused clip or layer label plays and pauses, and selects nothing", async () => {
    const { context, page, errors } = await open_editor(session);
    await new_empty_project(page);
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor();
    const play = page.getByRole("group", { name: "Preview playback controls" }).locator(".preview-play-button");
    for (const target of [page.locator(".timeline-clip").first(), page.locator(".timeline-layer-label").first()]) {
      await target.focus();
      await page.keyboard.press("Space");
      assert.equal(await play.getAttribute("aria-label"), "Pause");
      await page.keyboard.press("Space");
      assert.equal(await play.getAttribute("aria-label"), "Play");
      assert.ok(await page.getByRole("heading", { name: "All Surfaces" }).isVisible());
    }
    // Enter is the key that selects: the clip opens its surface's sequence.
    await page.locator(".timeline-clip").first().focus();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "All Surfaces" }).waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("unsaved changes, desktop", () => {
  const closing = (page) => page.evaluate(() => ({ ...window.__fakeHost.windowClose }));
  const question = (page) => page.getByRole("alertdialog");

  it("closing the window asks: Cancel keeps it, Don't Save ends it; a saved project closes at once", async () => {
    const { context, page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await new_empty_project(page);
    const close = page.getByRole("group", { name: "Window controls" }).getByRole("button", { name: "Close" });
    // Nothing done yet: nothing to lose.
    await close.click();
    await page.waitForFunction(() => window.__fakeHost.windowClose.destroyed);
    await page.evaluate(() => Object.assign(window.__fakeHost.windowClose, { requests: 0, destroyed: false }));

    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="dust"]').dblclick();
    await close.click();
    await question(page).getByText("Save the changes to Untitled QIRO Project?").waitFor();
    await question(page).getByRole("button", { name: "Cancel" }).click();
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual(await closing(page), { requests: 1, destroyed: false });
    await close.click();
    await question(page).getByRole("button", { name: "Don't Save" }).click();
    await page.waitForFunction(() => window.__fakeHost.windowClose.destroyed);

    // Saved with Ctrl+S: the next close asks nothing.
    await page.evaluate(() => Object.assign(window.__fakeHost.windowClose, { requests: 0, destroyed: false }));
    await set_host(page, { saveAnswer: "/home/user/shows/dust.qiro" });
    await saved_project(page, "/home/user/shows/dust.qiro");
    await close.click();
    await page.waitForFunction(() => window.__fakeHost.windowClose.destroyed);
    assert.equal(await question(page).count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("Open and New Project ask first; Save writes the project before the other one comes", async () => {
    const { context, page, errors } = await open_editor(session, { initScript: fakeHostScript });
    await new_empty_project(page);
    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="stars"]').dblclick();
    await set_host(page, { saveAnswer: "/home/user/shows/stars.qiro", openAnswer: null });
    await menu(page, "File", "Open");
    // Escape is Cancel, and the open dialog never came.
    await question(page).waitFor();
    await page.keyboard.press("Escape");
    await question(page).waitFor({ state: "detached" });
    assert.deepEqual((await host(page)).dialogs, []);
    await menu(page, "File", "Open");
    await question(page).getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForFunction(() => window.__fakeHost.dialogs.some((d) => d.kind === "open"));
    const written = JSON.parse((await host(page)).files["/home/user/shows/stars.qiro"]).project;
    assert.equal(written.surfaces.length, 2);
    assert.deepEqual((await host(page)).dialogs.map((d) => d.kind), ["save", "open"]);

    await page.locator('[data-particle-preset="spark"]').dblclick();
    await menu(page, "File", "New Project");
    await page.getByRole("button", { name: /Start empty/ }).click();
    await question(page).getByRole("button", { name: "Cancel" }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Create a new project" }).waitFor({ state: "detached" });
    // Still the edited project, saved again to its own file on Ctrl+S.
    assert.equal((await saved_project(page, "/home/user/shows/stars.qiro")).surfaces.length, 3);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("editor frame, plain browser", () => {
  it("leaving with unsaved changes brings the page-leave prompt; a saved project leaves at once", async () => {
    const { context, page, errors, alerts } = await open_editor(session);
    await new_empty_project(page);
    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="dust"]').dblclick();
    await page.reload();
    await editor_ready(page);
    assert.deepEqual(alerts.map((a) => a.type), ["beforeunload"]);
    // New Project asks in the page as well, and Cancel keeps what is there.
    await page.getByRole("tab", { name: "Effects" }).click();
    await page.locator('[data-particle-preset="dust"]').dblclick();
    await menu(page, "File", "New Project");
    await page.getByRole("button", { name: /Start empty/ }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Create a new project" }).waitFor({ state: "detached" });
    const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+s")]);
    // The page left: the project is the empty one a page starts with, plus the new surface.
    assert.equal(JSON.parse(await readFile(await download.path(), "utf8")).project.surfaces.length, 1);
    await page.reload();
    await editor_ready(page);
    assert.deepEqual(alerts.map((a) => a.type), ["beforeunload"]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("refuses a file dropped outside the drop areas with a word, and the page stays", async () => {
    const { context, page, errors } = await open_editor(session);
    const url = page.url();
    const client = await context.newCDPSession(page);
    const file = join(tmpdir(), "dropped show.mp4");
    await writeFile(file, "not really a video");
    const data = { items: [], files: [file], dragOperationsMask: 1 };
    // The menu bar takes no files; the drag is the browser's own, as from a file manager.
    const box = await page.locator(".app-menu-drag-region").boundingBox();
    const at = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
    for (const type of ["dragEnter", "dragOver", "drop"]) await client.send("Input.dispatchDragEvent", { type, ...at, data });
    await page.getByRole("alert").getByText("Files can be dropped on the preview, the timeline or the media panel.").waitFor();
    await page.getByText("Could not import dropped show.mp4").waitFor();
    assert.equal(page.url(), url);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it("saves as downloads and opens through the file input; recent entries are disabled", async () => {
    const { context, page, errors, answers } = await open_editor(session);
    await new_empty_project(page);
    const save = async (title, item) => {
      const [download] = await Promise.all([page.waitForEvent("download"), menu(page, title, item)]);
      return { name: download.suggestedFilename(), text: await readFile(await download.path(), "utf8") };
    };
    const plain = await save("File", "Save");
    assert.equal(plain.name, "Untitled QIRO Project.qiro");
    assert.ok(plain.text.startsWith('{\n  "schemaVersion": 1,') && plain.text.endsWith("}"));
    answers.prompt = "my show";
    assert.equal((await save("File", "Save As")).name, "my show.qiro");

    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), menu(page, "File", "Open")]);
    const project = JSON.parse(plain.text);
    project.project.name = "From Disk";
    await chooser.setFiles({ name: "disk show.qiro", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(project)) });
    await page.getByRole("button", { name: "File", exact: true }).click();
    const recent = page.getByRole("group", { name: "Recent Projects" }).getByRole("menuitem");
    await recent.first().waitFor();
    assert.deepEqual(await recent.allTextContents(), ["disk show", "my show", "Untitled QIRO Project"]);
    for (const entry of await recent.all()) assert.equal(await entry.isDisabled(), true);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("editor frame, screenshots", () => {
  // Kept as artefacts of the run, outside the repository, for a person to look at.
  const folder = process.env.QIRO_SCREENSHOT_DIR ?? join(tmpdir(), "qiro-editor-screenshots");

  it("at 1280x800 in English and Korean nothing leaves the window", async () => {
    await mkdir(folder, { recursive: true });
    for (const [locale, editorName, effects] of [["en-US", "QIRO editor", "Effects"], ["ko-KR", "QIRO 편집기", "효과"]]) {
      const { context, page, errors } = await session.open({ initScript: fakeHostScript, locale });
      await page.getByRole("main", { name: editorName }).waitFor();
      await splash_removed(page);
      await page.locator(".inspector-float-toggle").click();
      await page.getByRole("tab", { name: effects }).click();
      const overflow = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
        clipped: [...document.querySelectorAll(".app-menu-bar button, .left-tab-button span, .library-list-header h2")]
          .filter((e) => e.scrollWidth > e.clientWidth + 1)
          .map((e) => e.textContent),
      }));
      assert.deepEqual(overflow, { page: false, clipped: [] }, locale);
      const tag = locale.slice(0, 2);
      await page.screenshot({ path: join(folder, `editor-${tag}.png`) });
      await page.getByRole("button", { name: tag === "en" ? "File" : "파일", exact: true }).click();
      await page.screenshot({ path: join(folder, `editor-${tag}-file-menu.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
    console.log(`# screenshots in ${folder}`);
  });

  it("the stage's overlay row stays one whole line, clear of the inspector toggle and the reset toast, in both languages", async () => {
    const words = {
      "en-US": ["QIRO editor", "File", "New Project", /Start empty/],
      "ko-KR": ["QIRO 편집기", "파일", "새 프로젝트", /빈 프로젝트로 시작/],
    };
    for (const [locale, [editorName, file, newProject, empty]] of Object.entries(words)) {
      const { context, page, errors } = await session.open({ initScript: fakeHostScript, locale });
      await page.getByRole("main", { name: editorName }).waitFor();
      await splash_removed(page);
      await page.getByRole("button", { name: file, exact: true }).click();
      await page.getByRole("menuitem", { name: newProject, exact: true }).click();
      await page.getByRole("button", { name: empty }).click();
      await page.locator(".inspector-float-toggle").click();
      // Selecting the new project's surface opens the input view beside the world pane and shows the toast.
      const world = page.locator(".preview-world-pane");
      await world.locator(".preview-projection-guide").click();
      await world.locator(".surface-tutorial-toast").waitFor();
      await world.locator(".preview-overlay-toggle").click();
      const layout = await world.evaluate((pane) => {
        const box = (e) => e.getBoundingClientRect();
        const details = pane.querySelector(".preview-overlay-details");
        const parts = [...details.children].map(box);
        return {
          overlay: box(pane.querySelector(".preview-overlay")),
          toast: box(pane.querySelector(".surface-tutorial-toast")),
          inspectorToggle: box(document.querySelector(".inspector-float-toggle")),
          rows: new Set(parts.map((p) => Math.round(p.top + p.height / 2))).size,
          cut: [details, ...details.children].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.className),
        };
      });
      const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.equal(layout.rows, 1, `${locale}: the overlay is one row`);
      assert.deepEqual(layout.cut, [], `${locale}: nothing in the overlay is cut short`);
      assert.ok(apart(layout.overlay, layout.toast), `${locale}: the toast covers the overlay ${JSON.stringify(layout)}`);
      assert.ok(apart(layout.overlay, layout.inspectorToggle), `${locale}: the overlay runs under the inspector toggle ${JSON.stringify(layout)}`);
      await page.screenshot({ path: join(folder, `editor-${locale.slice(0, 2)}-stage-overlay.png`) });
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});
