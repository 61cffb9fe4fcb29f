// A small W3C WebDriver client over HTTP for the end-to-end clients: one
// session at a time, page scripts, polling and named checks.

export function webDriverClient(driver) {
  let session;

  async function call(method, path, body, timeoutMs = 30000) {
    const response = await fetch(driver + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  return {
    call,
    get session() { return session; },
    script: (source, args = []) => call("POST", `/session/${session}/execute/sync`, { script: source, args }),
    asyncScript: (source, args = []) => call("POST", `/session/${session}/execute/async`, { script: source, args }),
    // Starts the program with --automation in a new session.
    async openSession(program) {
      const created = await call("POST", "/session", {
        capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
      }, 60000);
      session = created.sessionId;
    },
    async closeSession(timeoutMs = 30000) {
      if (session) await call("DELETE", `/session/${session}`, undefined, timeoutMs).catch(() => {});
      session = undefined;
    },
  };
}

export async function until(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Runs named checks in order; `passed` lists the ones that passed.
export function checkList() {
  const passed = [];
  return {
    passed,
    async check(name, body) {
      await body();
      passed.push(name);
      console.log(`ok - ${name}`);
    },
  };
}
