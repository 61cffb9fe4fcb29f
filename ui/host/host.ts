// The bridge to the native host. The webview layer's document-start script
// defines window.__QIRO_HOST__ before any page script runs; everything native
// goes through here. In a plain browser it is absent and the callers take
// their browser fallbacks.

export type InvokeArgs = Record<string, unknown> | Uint8Array;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: HostEvent<T>) => void;
export type Unlisten = () => void;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

// What the webview layer's document-start script offers the page.
export interface PageHost {
  readonly windowLabel?: string;
  invoke(command: string, args: InvokeArgs, options: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  assetUrl(path: string): string;
  dialog: {
    open(options: OpenDialogOptions): Promise<string | string[] | null>;
    save(options: SaveDialogOptions): Promise<string | null>;
    message(text: string, options: MessageDialogOptions): Promise<void>;
  };
  window: {
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    close(): Promise<void>;
    destroy(): Promise<void>;
    startDragging(): Promise<void>;
    onCloseRequested(handler: () => void): Promise<Unlisten>;
  };
}

declare global {
  interface Window {
    __QIRO_HOST__?: PageHost;
  }
}

export const NO_HOST_ERROR = "the native host is not available";

function page_host(): PageHost | undefined {
  return typeof window === "undefined" ? undefined : window.__QIRO_HOST__;
}

function require_host(): PageHost {
  const host = page_host();
  if (!host) throw new Error(NO_HOST_ERROR);
  return host;
}

// The host check. The page host object is both the runtime's mark and its
// interface: the layer sets no separate flag.
export function native_runtime_available(): boolean {
  return page_host() !== undefined;
}

// Rejects with the command's error text (a string) as the host answers it.
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options: InvokeOptions = {}): Promise<T> {
  return (await require_host().invoke(command, args, options)) as T;
}

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return require_host().listen(event, handler as EventHandler);
}

// The address under which the page can load a local file. Without the host
// there is no file server, so the path comes back unchanged.
export function asset_url_of_path(path: string): string {
  const host = page_host();
  return host ? host.assetUrl(path) : path;
}

export async function open_dialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return require_host().dialog.open(options);
}

export async function save_dialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return require_host().dialog.save(options);
}

export async function message_dialog(text: string, options: MessageDialogOptions = {}): Promise<void> {
  return require_host().dialog.message(text, options);
}

export async function minimize_window(): Promise<void> {
  return require_host().window.minimize();
}

export async function toggle_maximize_window(): Promise<void> {
  return require_host().window.toggleMaximize();
}

export async function close_window(): Promise<void> {
  return require_host().window.close();
}

// Ends the window without a close request: for a page that decided one.
export async function destroy_window(): Promise<void> {
  return require_host().window.destroy();
}

// While the handler is registered, the window's close requests reach it and
// the window stays until the page ends it (destroy_window).
export async function on_close_requested(handler: () => void): Promise<Unlisten> {
  return require_host().window.onCloseRequested(handler);
}

export async function start_dragging_window(): Promise<void> {
  return require_host().window.startDragging();
}
