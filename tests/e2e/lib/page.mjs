// Page-side helpers for end-to-end tests: bridge calls from the page, the page's console
// (captured from the planner's output streams, where automation sessions write it) and
// the exact text of the planner's store files.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { makeFolders, startPlanner, waitFor } from './driver.mjs';

const consoleWrapper = join(dirname(fileURLToPath(import.meta.url)), 'console-capture.sh');

// Starts the planner with its output and error streams kept in <root>/console-<n>.log; the session
// gets consoleText() and waitForConsole(text).
let started = 0;
export async function startWithConsole({ folders = makeFolders(), env = {}, ...rest } = {}) {
  const consoleFile = join(folders.root, `console-${process.pid}-${(started += 1)}.log`);
  const session = await startPlanner({
    ...rest,
    folders,
    env: {
      ...env,
      VELQUIST_E2E_BINARY: consoleWrapper,
      VELQUIST_E2E_REAL_BINARY: resolve(process.env.VELQUIST_BINARY),
      VELQUIST_E2E_CONSOLE_FILE: consoleFile,
    },
  });
  session.consoleText = () => (existsSync(consoleFile) ? readFileSync(consoleFile, 'utf8') : '');
  session.waitForConsole = (text, what = `the console line ${JSON.stringify(text)}`) =>
    waitFor(() => session.consoleText().includes(text), { timeoutMs: 60000, what });
  return session;
}

// Page scripts may run long on a loaded machine (WebDriver's default limit is 30 s).
export const allowLongScripts = (session, ms = 300000) =>
  session.command('POST', '/timeouts', { script: ms });

// Runs __HOST_BRIDGE__.invoke in the page and reports {ok: value} or {error: value}.
// makeBody: when given, the page builds the body itself with it (a function source
// taking no arguments and giving a Uint8Array) instead of sending args.
export function invoke(session, cmd, args = {}, { headers, makeBody } = {}) {
  return session.execAsync(
    `const [cmd, args, headers, makeBody, done] = arguments;
     const body = makeBody ? (0, eval)('(' + makeBody + ')')() : args;
     window.__HOST_BRIDGE__.invoke(cmd, body, headers ? { headers } : undefined).then(
       (value) => done({ ok: value === undefined ? null : value }),
       (error) => done({ error: error === undefined ? null : error }));`,
    [cmd, args, headers || null, makeBody ? String(makeBody) : null],
  );
}

// A store file's text and value, or null while there is none. The store replaces a file whole,
// so one that is there and does not parse is a fault, never a write caught halfway: it throws.
export function readStoreFile(file) {
  if (!existsSync(file)) return null;
  const raw = readFileSync(file, 'utf8');
  try {
    return { raw, json: JSON.parse(raw) };
  } catch (error) {
    const start = JSON.stringify(raw.slice(0, 200));
    throw new Error(`${file} is there but does not parse (${error.message}): ${start}`);
  }
}

// Waits until a store file exists and its value passes `until`; gives its exact text. A save
// may come while the page is still sending a burst of changes.
export async function waitForStoreFile(file, { until = () => true, what = file } = {}) {
  return waitFor(
    () => {
      const stored = readStoreFile(file);
      return stored && until(stored.json) ? stored.raw : '';
    },
    { timeoutMs: 60000, what },
  );
}

// The store file text for a value: two blanks per level, "{}" for empty objects, UTF-8
// text except for the escapes JSON requires, no final newline.
export const storeText = (value) => JSON.stringify(value, null, 2);
