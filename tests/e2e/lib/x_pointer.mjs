// The X pointer on the real program's page, through xdotool, as a user's
// hand: screen points of page elements, presses and drags. The page keeps a
// record of the presses and moves it was given, so that a press it never got
// (and may be given again, as a user would) is told from one it got and did
// nothing with (a fault of the program).
import { xdotool } from "./file_dialog.mjs";
import { painted, until } from "../webdriver_client.mjs";

export function x_pointer(client) {
  const { script, call } = client;

  // Installed once per page; forgets the last move and answers how many
  // presses the page has had. A press keeps the elements it went through:
  // its own target may be replaced by what it does (an icon swapped).
  const listen = () =>
    script(`if (!window.__e2ePointer) {
              const log = window.__e2ePointer = { presses: [], moved: null };
              document.addEventListener("pointerdown", (e) => log.presses.push(e.composedPath()), true);
              document.addEventListener("pointermove", (e) => { log.moved = [e.clientX, e.clientY]; }, true);
            }
            window.__e2ePointer.moved = null;
            return window.__e2ePointer.presses.length;`);

  // The screen point of an element at a fraction of its box (and dx
  // pixels aside), with the window's place (it has no frame of its own),
  // once the element is there, enabled and, when `free`, not covered at that
  // point (a place to drop onto may well be under a clip or the playhead).
  async function screen_point(selector, text = null, { fx = 0.5, fy = 0.5, dx = 0, free = true } = {}) {
    let cover = null;
    const at = await until(`${selector} ${text ?? ""} to be shown and free`, async () => {
      const found = await script(
        `const [selector, text, fx, fy, dx, free] = arguments;
         const e = [...document.querySelectorAll(selector)].find((c) => text === null || c.textContent.includes(text));
         if (!e) return { cover: "no element yet" };
         if (e.disabled) return { cover: "nothing: it is disabled" };
         const r = e.getBoundingClientRect();
         if (r.width === 0) return { cover: "nothing: it has no size" };
         const x = r.left + r.width * fx + dx, y = r.top + r.height * fy;
         const top = document.elementFromPoint(x, y);
         if (!free || (top && (top === e || e.contains(top)))) return { x, y };
         return { cover: top ? top.tagName.toLowerCase() + [...top.classList].map((c) => "." + c).join("") : "nothing: outside the view" };`,
        [selector, text, fx, fy, dx, free],
      );
      cover = found.cover ?? null;
      return cover === null ? found : null;
    }).catch((error) => {
      throw new Error(`${error.message} (${cover})`);
    });
    const rect = await call("GET", `/session/${client.session}/window/rect`);
    return { x: Math.round(rect.x + at.x), y: Math.round(rect.y + at.y), window: rect };
  }

  // Waits until the page has been given every pointer event sent before
  // now: a move one pixel aside, which X delivers after them, has reached it.
  async function caught_up(point) {
    const x = point.x + 1;
    xdotool("mousemove", "--sync", String(x), String(point.y));
    const page = [x - point.window.x, point.y - point.window.y];
    await until("the page to be given the pointer", () =>
      script("const m = window.__e2ePointer.moved; return !!m && Math.round(m[0]) === arguments[0] && Math.round(m[1]) === arguments[1];", page),
    );
  }

  // A click on the element; answers whether the page got its press.
  async function press(selector, text = null) {
    const before = await listen();
    const point = await screen_point(selector, text);
    xdotool("mousemove", "--sync", String(point.x), String(point.y));
    xdotool("click", "1");
    await caught_up(point);
    return script(
      `const e = [...document.querySelectorAll(arguments[0])].find((c) => arguments[1] === null || c.textContent.includes(arguments[1]));
       return !!e && window.__e2ePointer.presses.slice(arguments[2]).some((path) => path.includes(e));`,
      [selector, text, before],
    );
  }

  return {
    screen_point,

    // Clicks the element until the page has got a press on it (a click
    // that never arrived is given again, as a user would), then waits for
    // its effect; a press the page got without that effect fails.
    async click_for(selector, text, what, effect, timeoutMs = 60000) {
      for (let attempt = 1; !(await press(selector, text)); attempt += 1) {
        if (attempt >= 3) throw new Error(`the page was never given a press on ${selector} for ${what}`);
        console.log(`# press ${attempt} on ${selector} did not reach the page; again`);
      }
      await until(what, effect, timeoutMs).catch((error) => {
        throw new Error(`the page got the press on ${selector}, but ${error.message}`);
      });
    },

    // A press, a move in steps (the page sees the drag start) and a release.
    async drag(from, to) {
      xdotool("mousemove", "--sync", String(from.x), String(from.y));
      xdotool("mousedown", "1");
      for (let step = 1; step <= 12; step += 1) {
        const x = Math.round(from.x + ((to.x - from.x) * step) / 12);
        const y = Math.round(from.y + ((to.y - from.y) * step) / 12);
        xdotool("mousemove", "--sync", String(x), String(y));
      }
      await painted(client, 300);
      xdotool("mouseup", "1");
    },
  };
}
