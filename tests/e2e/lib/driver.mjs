// Drives the real planner through WebKitWebDriver's HTTP API (W3C WebDriver, plain fetch).
// Every session gets its own XDG folders, so tests never share store files or a web profile.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const artifactsDir = resolve(here, '..', 'artifacts');
const wrapper = join(here, 'planner-wrapper.sh');

export const appIdentifier = 'org.brondaxe.velquist';

function binaryPath() {
  const bin = process.env.VELQUIST_BINARY;
  if (!bin) throw new Error('VELQUIST_BINARY must name the planner executable');
  return resolve(bin);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });
}

// Polls until check() gives a truthy value or the deadline passes (a wait, not an assertion).
export async function waitFor(check, { timeoutMs = 30000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// Fresh per-session folders; `root` may be given to start again on the same data.
export function makeFolders(root = mkdtempSync(join(tmpdir(), 'velquist-e2e-'))) {
  const f = {
    root,
    data: join(root, 'data'),
    state: join(root, 'state'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
  };
  for (const d of [f.data, f.state, f.config, f.cache]) mkdirSync(d, { recursive: true });
  f.appData = join(f.data, appIdentifier);
  f.appLocalData = join(f.state, appIdentifier);
  return f;
}

class Session {
  constructor(driver, base, id, folders, exitFile) {
    this.driver = driver;
    this.base = base;
    this.id = id;
    this.folders = folders;
    this.exitFile = exitFile;
  }

  async command(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json().catch(() => ({}));
    if (!res.ok) {
      const v = json.value || {};
      throw new Error(`${method} ${path}: ${v.error || res.status} ${v.message || ''}`);
    }
    return json.value;
  }

  // Runs an async function body in the page: the last argument is the callback.
  execAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }
  exec(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }
  title() { return this.command('GET', '/title'); }
  url() { return this.command('GET', '/url'); }
  navigate(url) { return this.command('POST', '/url', { url }); }
  refresh() { return this.command('POST', '/refresh', {}); }

  // Waits until the page's #app holds rendered content.
  async waitForApp(what = 'the front end to render') {
    return waitFor(
      () => this.exec('const a = document.querySelector("#app"); return !!(a && a.children.length);')
        .catch(() => false),
      { what },
    );
  }

  // Full-window PNG in tests/e2e/artifacts/<name>.png, taken after two animation frames.
  async screenshot(name) {
    await this.execAsync('const done = arguments[arguments.length - 1];' +
      'requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
    const png = await this.command('GET', '/screenshot');
    mkdirSync(artifactsDir, { recursive: true });
    const file = join(artifactsDir, `${name}.png`);
    writeFileSync(file, Buffer.from(png, 'base64'));
    return file;
  }

  // Closes the window as the user would; the planner then ends on its own.
  async closeWindow() {
    await this.command('DELETE', '/window').catch(() => {});
  }

  // The planner's exit code once it has ended.
  async waitForExit({ timeoutMs = 30000 } = {}) {
    const text = await waitFor(
      () => (existsSync(this.exitFile) ? readFileSync(this.exitFile, 'utf8').trim() : ''),
      { timeoutMs, what: 'the planner to exit' },
    );
    return Number(text);
  }

  // Ends the session and the driver (safe after the window is closed).
  async stop() {
    await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' }).catch(() => {});
    this.driver.kill('SIGTERM');
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once('exit', r)));
  }
}

// Starts WebKitWebDriver and a planner session. env: extra environment for the planner.
export async function startPlanner({ env = {}, args = [], folders = makeFolders() } = {}) {
  const port = await freePort();
  const exitFile = join(folders.root, `exit-code-${port}`);
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      XDG_DATA_HOME: folders.data,
      XDG_STATE_HOME: folders.state,
      XDG_CONFIG_HOME: folders.config,
      XDG_CACHE_HOME: folders.cache,
      VELQUIST_E2E_BINARY: binaryPath(),
      VELQUIST_E2E_EXIT_FILE: exitFile,
      ...env,
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(() => fetch(`${base}/status`).then((r) => r.ok).catch(() => false), {
    what: 'WebKitWebDriver to listen',
  });
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          browserName: 'velquist',
          'webkitgtk:browserOptions': { binary: wrapper, args },
        },
      },
    }),
  });
  const json = await res.json();
  if (!res.ok) {
    driver.kill('SIGTERM');
    throw new Error(`new session: ${JSON.stringify(json.value)}`);
  }
  return new Session(driver, base, json.value.sessionId, folders, exitFile);
}
