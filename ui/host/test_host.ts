// A page host for tests: records every call, answers commands from handlers
// the test registers, and emits events to the page's listeners.
import type {
  EventHandler,
  InvokeArgs,
  InvokeOptions,
  MessageDialogOptions,
  OpenDialogOptions,
  PageHost,
  SaveDialogOptions,
  Unlisten,
} from "./host";

export type CommandHandler = (args: InvokeArgs, options: InvokeOptions) => unknown;

const CLOSE_REQUESTED_EVENT = "qiro://close-requested";

export interface RecordedCall {
  command: string;
  args: InvokeArgs;
  options: InvokeOptions;
}

export class TestHost implements PageHost {
  readonly calls: RecordedCall[] = [];
  readonly windowCalls: string[] = [];
  readonly messages: { text: string; options: MessageDialogOptions }[] = [];
  openAnswer: string | string[] | null = null;
  saveAnswer: string | null = null;
  private readonly handlers = new Map<string, CommandHandler>();
  private readonly listeners = new Map<string, Set<EventHandler>>();

  // A handler's return value is the answer; a thrown value (or a rejected
  // promise) becomes the command's error text. Unhandled commands answer the
  // dispatcher's text for an unknown name.
  on(command: string, handler: CommandHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  invoke(command: string, args: InvokeArgs, options: InvokeOptions): Promise<unknown> {
    this.calls.push({ command, args, options });
    const handler = this.handlers.get(command);
    if (!handler) return Promise.reject(`Command ${command} not found`);
    try {
      return Promise.resolve(handler(args, options));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  callsOf(command: string): RecordedCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  listen(event: string, handler: EventHandler): Promise<Unlisten> {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    return Promise.resolve(() => {
      this.listeners.get(event)?.delete(handler);
    });
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  assetUrl(path: string): string {
    return `http://127.0.0.1:1/fake-token/${encodeURIComponent(path)}`;
  }

  dialog = {
    open: (options: OpenDialogOptions): Promise<string | string[] | null> => {
      this.windowCalls.push(`open ${JSON.stringify(options)}`);
      return Promise.resolve(this.openAnswer);
    },
    save: (options: SaveDialogOptions): Promise<string | null> => {
      this.windowCalls.push(`save ${JSON.stringify(options)}`);
      return Promise.resolve(this.saveAnswer);
    },
    message: (text: string, options: MessageDialogOptions): Promise<void> => {
      this.messages.push({ text, options });
      return Promise.resolve();
    },
  };

  window = {
    minimize: () => this.recordWindowCall("minimize"),
    toggleMaximize: () => this.recordWindowCall("toggleMaximize"),
    // A close request goes to the page's handler while one is registered, as in the real host.
    close: () => {
      const handlers = this.listeners.get(CLOSE_REQUESTED_EVENT);
      if (handlers && handlers.size > 0) {
        this.emit(CLOSE_REQUESTED_EVENT, null);
        return Promise.resolve();
      }
      return this.recordWindowCall("close");
    },
    destroy: () => this.recordWindowCall("destroy"),
    startDragging: () => this.recordWindowCall("startDragging"),
    onCloseRequested: (handler: () => void) => this.listen(CLOSE_REQUESTED_EVENT, () => handler()),
  };

  private recordWindowCall(name: string): Promise<void> {
    this.windowCalls.push(name);
    return Promise.resolve();
  }
}

// Puts the test host in place of the injected host and returns a function that
// takes it away again.
export function install_test_host(host: TestHost = new TestHost()): () => void {
  window.__QIRO_HOST__ = host;
  return () => {
    delete window.__QIRO_HOST__;
  };
}
