// The media panel as the end-to-end clients drive it in the real program:
// Import Media... through the real open dialog, and a card's own pointer drag
// onto a canvas marked as the preview stage marks its own.
import { through_file_dialog } from "./file_dialog.mjs";
import { until } from "../webdriver_client.mjs";

// The Media tab's "+" menu holds Import Media...; `main` is the main window.
export async function import_through_dialog(script, main, path) {
  const open = async () => {
    await script("document.querySelector('.library-add-button').click()");
    await until("the add menu", () => script("return [...document.querySelectorAll('[role=menuitem]')].some((e) => e.textContent.trim() === 'Import Media...')"));
    await script("[...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.trim() === 'Import Media...').click()");
  };
  await through_file_dialog(main, open, path);
}

// Drags the card onto a stand-in preview canvas, which makes a surface of it.
export async function drag_card_to_preview(script, card) {
  await script(
    `const card = document.querySelector(arguments[0]);
     const canvas = document.createElement("div");
     canvas.className = "preview-canvas";
     Object.assign(canvas.dataset, { viewX: "0", viewY: "0", viewScale: "200" });
     canvas.style.cssText = "position:fixed;z-index:1000;right:0;bottom:0;width:400px;height:225px";
     document.body.append(canvas);
     const from = card.getBoundingClientRect();
     const to = canvas.getBoundingClientRect();
     const fire = (target, type, x, y) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 7, clientX: x, clientY: y }));
     fire(card, "pointerdown", from.x + 5, from.y + 5);
     fire(document, "pointermove", from.x + 20, from.y + 20);
     fire(document, "pointermove", to.x + 100, to.y + 100);
     fire(document, "pointerup", to.x + 100, to.y + 100);
     canvas.remove();`,
    [card],
  );
}
