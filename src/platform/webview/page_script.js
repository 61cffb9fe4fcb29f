// Runs at document start in every page of our webviews. The host fills in
// the three values in double braces before installing it.
(function () {
  "use strict";
  if (window.__QIRO_HOST__) return;
  const windowLabel = "{{WINDOW_LABEL}}";
  const assetPort = Number("{{ASSET_PORT}}");
  const assetToken = "{{ASSET_TOKEN}}";
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextListenerId = 1;

  function errorText(value) {
    if (typeof value === "string") return value;
    if (value && typeof value.message === "string") return value.message;
    return String(value);
  }

  async function invoke(command, args, options) {
    const headers = Object.assign({}, (options && options.headers) || {});
    let body;
    if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
      headers["Content-Type"] = "application/octet-stream";
      body = args;
    } else {
      headers["Content-Type"] = "application/json";
      body = JSON.stringify(args === undefined ? {} : args);
    }
    let response;
    let text;
    try {
      response = await fetch("qiro://localhost/__ipc/" + encodeURIComponent(command), {
        method: "POST", headers, body, cache: "no-store",
      });
      text = await response.text();
    } catch (error) {
      throw errorText(error);
    }
    let value = null;
    if (text.length > 0) {
      try { value = JSON.parse(text); } catch (_) { value = text; }
    }
    if (!response.ok) throw errorText(value);
    return value;
  }

  function dispatch(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  }

  async function listen(event, handler) {
    await invoke("plugin:event|listen", { event });
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return function unlisten() {
      const handlers = listeners.get(event);
      if (!handlers || !handlers.delete(id)) return;
      if (handlers.size === 0) listeners.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => {});
    };
  }

  function assetUrl(path) {
    const components = String(path).split("/").filter((part) => part.length > 0);
    return "http://127.0.0.1:" + assetPort + "/" + assetToken + "/" +
      components.map(encodeURIComponent).join("/");
  }

  const host = Object.freeze({
    windowLabel, assetPort, assetToken,
    invoke, listen, assetUrl,
    emit: (event, payload) => invoke("plugin:event|emit", { event, payload }).then(() => undefined),
    window: Object.freeze({
      minimize: () => invoke("plugin:window|minimize"),
      toggleMaximize: () => invoke("plugin:window|toggle_maximize"),
      close: () => invoke("plugin:window|close"),
      destroy: () => invoke("plugin:window|destroy"),
      // While a handler is registered, close requests of this window reach
      // it instead of closing the window; the page ends it with destroy().
      onCloseRequested: (handler) => listen("qiro://close-requested", () => handler()),
      startDragging: () => invoke("plugin:window|start_dragging"),
      isFullscreen: () => invoke("plugin:window|is_fullscreen"),
      innerSize: () => invoke("plugin:window|inner_size"),
      scaleFactor: () => invoke("plugin:window|scale_factor"),
    }),
    dialog: Object.freeze({
      open: (options) => invoke("plugin:dialog|open", options || {}),
      save: (options) => invoke("plugin:dialog|save", options || {}),
      message: (message, options) =>
        invoke("plugin:dialog|message", Object.assign({}, options || {}, { message: String(message) }))
          .then(() => undefined),
    }),
  });
  Object.defineProperty(window, "__QIRO_HOST__", { value: host, enumerable: false });
  // The runtime flag: the front end's start-up logger checks only this.
  Object.defineProperty(globalThis, "isQiro", { value: true, enumerable: false });
  // Native side's entry for events; not part of the page API.
  Object.defineProperty(window, "__QIRO_DISPATCH__", { value: dispatch, enumerable: false });

  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute("data-qiro-drag-region")) return;
    event.preventDefault();
    const call = event.detail === 2 ? host.window.toggleMaximize() : host.window.startDragging();
    call.catch((error) => console.error("[Window] " + errorText(error)));
  }, true);

  if (windowLabel === "main") {
    window.alert = function (message) {
      host.dialog.message(message === undefined ? "" : String(message)).catch(() => {});
    };
  }
})();
