// Driving the editor of the real program as a user does, for the checks
// and the bench that play a show on its output windows: the timeline's
// playhead and ruler, the projection stage's quads, the outputs and their
// displays, the engine setting, and the show itself made from a counter clip
// chosen in the open dialog.
import { active_window } from "./file_dialog.mjs";
import { drag_card_to_preview, import_through_dialog } from "./media_panel.mjs";
import { click_when_shown, until } from "../webdriver_client.mjs";

/** The displays right of the editor's on x_session_start_monitors 3 (x_session.sh), left to right. */
export const OUTPUT_DISPLAYS = ["1920:0:1920x1080", "3840:0:1920x1080"];

/** A display's rectangle [x, y, w, h] on the screen, from its id ("x:y:WxH"). */
export function display_rect(id) {
  const [, x, y, w, h] = /^(-?\d+):(-?\d+):(\d+)x(\d+)$/.exec(id).map(Number);
  return [x, y, w, h];
}

export function show_editor(client) {
  const { call, script, asyncScript } = client;
  const pointer = (steps) =>
    call("POST", `/session/${client.session}/actions`, { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }] });
  const rect_of = (selector) => script(`const r = [...document.querySelectorAll(arguments[0])].at(-1).getBoundingClientRect(); return [r.x, r.y, r.width, r.height];`, [selector]);
  const at = (x, y, extra = {}) => ({ type: "pointerMove", x: Math.round(x), y: Math.round(y), origin: "viewport", ...extra });
  const click_at = (x, y) => pointer([at(x, y), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  const drag = (from, to) => pointer([at(...from), { type: "pointerDown", button: 0 }, at((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { duration: 150 }), at(...to, { duration: 150 }), { type: "pointerUp", button: 0 }]);

  const editor = {
    pointer,
    rect_of,
    at,
    drag,
    // The editor's playhead, where the timeline draws it.
    editor_time: () => script(`const head = document.querySelector(".timeline-playhead");
      const pps = Number(document.querySelector(".timeline").dataset.pixelsPerSecond);
      return (parseFloat(head.style.left) - 140) / pps;`),
    // The first clip's start on the timeline, from its label ("counter 1.5s - 7.5s").
    clip_start: async () => Number((await script("return document.querySelector('.timeline-clip-video').getAttribute('aria-label')")).match(/ ([\d.]+)s - /)[1]),
    playing: () => script("return document.querySelector('.preview-play-button').getAttribute('aria-label') === 'Pause'"),
    diagnostics: async () =>
      JSON.parse(await asyncScript(`const done = arguments[arguments.length - 1];
        window.__QIRO_HOST__.invoke("get_native_diagnostics", {}).then((d) => done(JSON.stringify(d)), (e) => done(JSON.stringify({ error: String(e) })));`)),

    // Drags the selected quad on the projection stage (its move surface)
    // until its corner meets the guide's. The stage may still be fitting its
    // view to a quad just added: the quad is dragged once it stands still,
    // and again from where it came to rest when that was off the guide.
    async drag_onto(handle, guide) {
      let last = null;
      await until(`${handle} on ${guide}`, async () => {
        const [target, quad] = [await rect_of(guide), await rect_of(handle)];
        if (Math.abs(quad[0] - target[0]) < 2 && Math.abs(quad[1] - target[1]) < 2) return true;
        const still = last !== null && quad.every((value, i) => Math.abs(value - last[i]) < 0.5);
        last = quad;
        if (!still) return false;
        const from = [quad[0] + quad[2] / 2, quad[1] + quad[3] / 2];
        await drag(from, [from[0] + target[0] - quad[0], from[1] + target[1] - quad[1]]);
        last = null;
        return false;
      }, 20000);
    },

    // A click on the timeline's ruler moves the playhead there.
    async click_ruler_at(seconds) {
      const [x, y, , height] = await rect_of(".timeline-ruler");
      const pps = Number(await script("return document.querySelector('.timeline').dataset.pixelsPerSecond"));
      await click_at(x + 140 + seconds * pps, y + height / 2);
    },

    // Splits the (first) video clip at a time with Ctrl+K: two clips of the file, a cut between them.
    async split_clip_at(seconds) {
      await editor.click_ruler_at(seconds);
      await until("the playhead at the split", async () => Math.abs((await editor.editor_time()) - seconds) < 0.05, 5000);
      const [x, y, width, height] = await rect_of(".timeline-clip-video");
      const before = await script("return document.querySelectorAll('.timeline-clip-video').length");
      await click_at(x + Math.min(20, width / 4), y + height / 2);
      await client.pressKeys(["\uE009", "k"]);
      await until("the clip split", async () => (await script("return document.querySelectorAll('.timeline-clip-video').length")) === before + 1, 5000);
    },

    async set_native_engine(on) {
      await client.clickElement(".app-menu-title", "Edit");
      await click_when_shown(client, "[role=menuitem]", "Settings...");
      await until("the settings", () => script("return !!document.querySelector('.settings-dialog')"));
      await script(`const select = [...document.querySelectorAll('.settings-dialog .settings-row')].find((row) => row.textContent.includes('Native Render')).querySelector('select');
        select.dataset.e2eNative = "1"; return true;`);
      await client.clickElement("select[data-e2e-native] option", on ? "On" : "Off");
      await client.clickElement(".settings-dialog button[type=submit]");
      await until("the settings closed", () => script("return !document.querySelector('.settings-dialog')"));
    },

    // The output button opens the windows of the outputs (one per display).
    async open_output_windows() {
      await client.clickElement(".app-output-button");
      await until("the output button's open state", () => script("return document.querySelector('.app-output-button').getAttribute('aria-pressed') === 'true'"), 30000);
    },

    // The outputs list's + adds an output, selected, which is dragged onto
    // the first one: both show the same part of the stage.
    async add_output_over_first() {
      const before = await script("return document.querySelectorAll('.projection-output-row').length");
      await client.clickElement(".projection-selection-list .library-add-button");
      await until("the new output", () => script(`return document.querySelectorAll('.projection-output-row').length === ${before + 1}`), 10000);
      await until("the new output's handle", () => script("return !!document.querySelector('.preview-quad.output-selected')"), 10000);
      await editor.drag_onto(".preview-quad-move-surface", ".preview-output-guide");
    },

    // The output at `index` of the outputs list, selected there, goes to a
    // display through the inspector's Display select.
    async set_output_display(index, displayId) {
      await client.clickElement(`.projection-output-row:nth-child(${index + 1}) .projection-output-button`);
      // The inspector, hidden at first, comes up with the sliders' button.
      if ((await script("return document.querySelector('.inspector-float-toggle').getAttribute('aria-pressed')")) !== "true") {
        await client.clickElement(".inspector-float-toggle");
      }
      const name = await script(`return document.querySelectorAll('.projection-output-name')[${index}].textContent`);
      const select = `.projection-controls[aria-label=${JSON.stringify(name)}] select[aria-label="Display"]`;
      await until(`${name}'s inspector`, () => script(`return !!document.querySelector(${JSON.stringify(select)})`), 10000);
      await client.clickElement(`${select} option[value=${JSON.stringify(displayId)}]`);
      await until(`${name} on ${displayId}`, () => script(`return document.querySelector(${JSON.stringify(select)}).value === ${JSON.stringify(displayId)}`), 10000);
    },

    // One output for each display, in the list's order (outputs added over
    // the first one); answers the windows they open, { "output N": the
    // display's rectangle }, for record_frames.
    async outputs_on_displays(ids) {
      while ((await script("return document.querySelectorAll('.projection-output-row').length")) < ids.length) await editor.add_output_over_first();
      for (const [index, id] of ids.entries()) await editor.set_output_display(index, id);
      return Object.fromEntries(ids.map((id, index) => [`output ${index + 1}`, display_rect(id)]));
    },

    // The clip chosen in the open dialog goes onto a surface, which is
    // dragged onto the output's guide; with `hap`, its HAP version is awaited.
    async build_show(clip, { hap = true } = {}) {
      const card = `.media-item[aria-label="${clip.split("/").at(-1)}"]`;
      await until("the editor", () => script("return !!document.querySelector('.media-panel') && !document.getElementById('startup-splash')"), 120000);
      await import_through_dialog(script, active_window(), clip);
      await until("the clip's card", () => script(`return !!document.querySelector(${JSON.stringify(card)})`), 60000);
      await drag_card_to_preview(script, card);
      if (hap) await until("the HAP version", () => script(`return document.querySelector(${JSON.stringify(card)}).dataset.hapStatus === "available"`), 240000);
      await click_when_shown(client, "#left-tab-projection");
      await until("the stage", () => script("return !!document.querySelector('.preview-output-guide') && document.querySelectorAll('.preview-quad-move-surface').length > 0"));
      await editor.drag_onto(".preview-quad-move-surface", ".preview-output-guide");
    },
  };
  return editor;
}
