// The update at launch and the settings page's update line in the real window, against a local
// HTTPS update server. Runs the test build of the planner (velquist-test, next to the planner
// under test), which trusts the server's throw-away CA and asks the endpoint it is given.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { waitFor } from './lib/driver.mjs';
import { sendKeys } from './lib/pupil.mjs';
import { allowLongScripts, startWithConsole } from './lib/page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const source = resolve(here, '..', '..');
const serverScript = join(source, 'tests', 'shell', 'services', 'updater', 'https_server.py');
const signingKey = join(source, 'tests', 'fixtures', 'update-signing', 'update.key');

const given = resolve(process.env.VELQUIST_BINARY || 'velquist');
const testBinary =
  basename(given) === 'velquist-test' ? given : join(dirname(given), 'velquist-test');
// Without the test build these tests skip, except under CI, where they fail for want of it.
const missing = existsSync(testBinary) ? '' : `no ${testBinary}`;
const skip = process.env.CI === 'true' ? false : missing || false;
// The harness reads the variable at each start.
if (!skip) process.env.VELQUIST_BINARY = testBinary;

const RUNNING = 'Auto-update: running in a production environment';
const SERVED_PACKAGE = 'a different package';

let server;
let work;
let port;

function startServer() {
  work = mkdtempSync(join(tmpdir(), 'velquist-update-'));
  mkdirSync(join(work, 'www'));
  // stdin stays open for as long as the server should run.
  server = spawn('python3', [serverScript, work], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((ok, fail) => {
    let out = '';
    server.once('exit', (code) => fail(new Error(`update server ended (${code})`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /PORT (\d+)/.exec(out);
      if (m) ok(Number(m[1]));
    });
  });
}

// The manifest's signature text for `bytes`, signed with the test key the test build trusts.
function signature(bytes) {
  const signed = join(work, 'signed.bin');
  writeFileSync(signed, bytes);
  execFileSync('minisign', ['-S', '-s', signingKey, '-m', signed, '-x', `${signed}.minisig`], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return execFileSync('base64', ['-w0', `${signed}.minisig`]).toString();
}

// Writes www/<name>.json: an offer of 0.2.0 whose package is at `path` on the server.
function writeOffer(name, path, sig) {
  writeFileSync(
    join(work, 'www', `${name}.json`),
    JSON.stringify({
      version: '0.2.0',
      notes: 'test offer',
      pub_date: '2026-12-01T00:00:00Z',
      platforms: {
        'windows-x86_64': { url: `https://127.0.0.1:${port}${path}`, signature: sig },
      },
    }),
  );
}

// A Windows Installer package and an NSIS installer, as far as their first bytes go.
const MSI_PACKAGE = Buffer.concat([
  Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]),
  Buffer.from(' a signed installer'),
]);
const NSIS_PACKAGE = Buffer.from('MZ a signed installer');

before(async () => {
  if (skip) return;
  if (missing) throw new Error(`${missing}: build with VELQUIST_TESTS=ON`);
  port = await startServer();
  // An offer whose package does not match its signature: the signature belongs to other bytes.
  writeFileSync(join(work, 'www', 'package.zip'), SERVED_PACKAGE);
  writeOffer('offer', '/files/package.zip', signature('the package that was signed'));
  writeFileSync(join(work, 'www', 'package.msi'), MSI_PACKAGE);
  writeOffer('offer-msi', '/files/package.msi', signature(MSI_PACKAGE));
  writeFileSync(join(work, 'www', 'package.exe'), NSIS_PACKAGE);
  writeOffer('offer-exe', '/files/package.exe', signature(NSIS_PACKAGE));
  writeOffer('offer-stall', '/stall/100', signature(NSIS_PACKAGE));
  // A byte every 2 s: never long without one, far below the minimum rate.
  writeOffer('offer-drip', '/drip/100000/2000', signature(NSIS_PACKAGE));
});

after(() => {
  server?.stdin.end();
});

async function closedPort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port: p } = s.address();
      s.close(() => ok(p));
    });
  });
}

// env and args: more environment and the planner's command-line arguments.
async function start(endpoint, { env = {}, args = [] } = {}) {
  const s = await startWithConsole({
    env: {
      VELQUIST_TEST_UPDATE_ENDPOINT: endpoint,
      VELQUIST_TEST_CA_FILE: join(work, 'ca.pem'),
      ...env,
    },
    args,
  });
  await allowLongScripts(s);
  return s;
}

const waitForHeader = (s) =>
  waitFor(() => s.exec('return !!document.querySelector("header nav a.page");').catch(() => false), {
    timeoutMs: 90000,
    what: 'the header',
  });

// Opens the settings page from the header (no new load, so no second update at launch).
async function openSettings(s) {
  await s.exec('document.querySelector(\'header nav a.page[href="/Settings"]\').click();');
  await waitFor(() => s.exec('return !!document.querySelector("main .settings");').catch(() => false), {
    timeoutMs: 60000,
    what: 'the settings page',
  });
}

const updateLineScript = `
  const block = [...document.querySelectorAll('main .settings .setting')]
    .find((b) => b.querySelector('h2')?.textContent.trim() === 'Mise à jour');
  return block ? block.querySelector('.data').textContent.trim() : null;`;

// Waits for the settings page's update line to read `text` (it says "n/a" until the check ends).
const waitForUpdateLine = (s, text) =>
  waitFor(() => s.exec(updateLineScript).then((t) => t === text).catch(() => false), {
    timeoutMs: 60000,
    what: `the update line to read ${text}`,
  });

// Index of each text in the console, in order; fails when one is missing or out of order.
function assertInOrder(log, texts) {
  let from = 0;
  for (const text of texts) {
    const at = log.indexOf(text, from);
    assert.ok(at >= 0, `${JSON.stringify(text)} after offset ${from} in:\n${log}`);
    from = at + text.length;
  }
}

// Launches against `endpoint`, waits for the console lines of the update at launch in order, then
// opens the settings page and waits for its update line and the console line of its check.
async function launchAndVisitSettings(endpoint, { launchLines, updateLine, checkLine }) {
  const s = await start(endpoint);
  try {
    await s.waitForConsole(launchLines.at(-1));
    assertInOrder(s.consoleText(), [RUNNING, ...launchLines]);
    await waitForHeader(s);
    await openSettings(s);
    await waitForUpdateLine(s, updateLine);
    await s.waitForConsole(checkLine);
    return s.consoleText();
  } finally {
    await s.closeWindow();
    await s.stop();
  }
}

test('an endpoint answering 204 means no update, and the settings page says "à jour"', { skip }, async () => {
  const log = await launchAndVisitSettings(`https://127.0.0.1:${port}/status/204`, {
    launchLines: ['Auto-update: No update to perform'],
    updateLine: 'à jour',
    checkLine: 'Check update: No update to perform',
  });
  assert.ok(!log.includes('Auto-update: Updater error:'), log);
});

test('an offer whose package fails its signature check is logged, the interface starts, and the settings page offers 0.2.0', { skip }, async () => {
  const size = SERVED_PACKAGE.length;
  await launchAndVisitSettings(`https://127.0.0.1:${port}/manifest/offer.json`, {
    // The whole package arrives before its signature is judged.
    launchLines: [
      'Auto-update: Found update: ',
      `started downloading ${size} bytes`,
      `downloaded ${size} from ${size}`,
      'download finished',
      'Auto-update: Error during the update process:  The signature verification failed',
    ],
    updateLine: '0.2.0',
    checkLine: 'Check update: Found update: ',
  });
});

test('an unreachable endpoint is logged as an updater error, and the settings page says "aucune"', { skip }, async () => {
  const closed = await closedPort();
  const endpoint = `https://127.0.0.1:${closed}/`;
  await launchAndVisitSettings(endpoint, {
    launchLines: [`Auto-update: Updater error: error sending request for url (${endpoint})`],
    updateLine: 'aucune',
    checkLine: `Check update: Updater error: error sending request for url (${endpoint})`,
  });
});

// Leaves the settings page for the calendar from the header.
async function openCalendar(s) {
  await s.exec('document.querySelector(\'header nav a.page[href="/Calendar"]\').click();');
  await waitFor(() => s.exec('return !!document.querySelector("main .day.today");').catch(() => false), {
    timeoutMs: 60000,
    what: 'the calendar',
  });
}

test('an endpoint that never answers holds no file command: after ten settings visits an attachment is copied at once', { skip }, async () => {
  // Accepts connections and never answers, not even the TLS handshake.
  const held = new Set();
  const stalled = createServer((socket) => {
    held.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => held.delete(socket));
  });
  await new Promise((ok) => stalled.listen(0, '127.0.0.1', ok));
  const endpoint = `https://127.0.0.1:${stalled.address().port}/`;
  const s = await start(endpoint);
  try {
    await s.waitForConsole('Auto-update: Updater error:');
    const log = s.consoleText();
    assertInOrder(log, [RUNNING, 'Auto-update: Updater error:']);
    // The front end stops waiting first; the host's check runs on to its own bound.
    assert.match(log, /Auto-update: Updater error: .*timed out/);
    await waitForHeader(s);
    assert.ok(held.size > 0, 'the check reached the stalled endpoint');
    // Each visit leaves one more check hanging, more of them than the host has workers.
    for (let visit = 0; visit < 10; visit++) {
      await openSettings(s);
      assert.equal(await s.exec(updateLineScript), 'n/a');
      await openCalendar(s);
    }

    await s.exec('document.querySelector(".day.today .head .add").click();');
    const source = join(mkdtempSync(join(work, 'doc-')), 'fiche.txt');
    writeFileSync(source, 'fiche');
    await sendKeys(s, '.day.today .tasks .Task .actions label input[type=file]', source);
    const attachments = join(s.folders.appData, 'attachments');
    const copied = () =>
      existsSync(attachments) &&
      readdirSync(attachments).some((d) => existsSync(join(attachments, d, 'fiche.txt')));
    // At once: the checks hold their connections for 30 s more.
    await waitFor(copied, { timeoutMs: 10000, what: 'the attachment copy' });

    // The settings page's checks end too, at the host's bound.
    await s.waitForConsole(`Check update: Updater error: error sending request for url (${endpoint})`);
  } finally {
    await s.closeWindow();
    await s.stop();
    for (const socket of held) socket.destroy();
    stalled.close();
  }
});

test('a package that drips below the minimum rate ends the download, and the interface shows within 70 s', { skip }, async () => {
  const dripped = `https://127.0.0.1:${port}/drip/100000/2000`;
  const temp = freshTemp();
  const started = Date.now();
  const s = await start(`https://127.0.0.1:${port}/manifest/offer-drip.json`, { env: { TMPDIR: temp } });
  try {
    await waitFor(() => s.exec('return !!document.querySelector("header nav a.page");').catch(() => false), {
      timeoutMs: Math.max(1, 70000 - (Date.now() - started)),
      what: 'the header within 70 s of the start',
    });
    const failed = `Auto-update: Error during the update process:  request or response body error for url (${dripped})`;
    await s.waitForConsole(failed);
    assertInOrder(s.consoleText(), [RUNNING, 'Auto-update: Found update: ', 'started downloading 100000 bytes', failed]);
    assert.deepEqual(readdirSync(temp), []);
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

// A system temporary folder of its own for one launch, so the installer's folder can be looked at.
function freshTemp() {
  return mkdtempSync(join(work, 'tmp-'));
}

test("the planner's own arguments reach the installer, escaped, and the planner ends with code 0", { skip }, async () => {
  // Stands in for msiexec.exe: keeps what it was started with, one argument after another. It
  // runs on after the planner has ended, so the record appears whole or not at all.
  const record = join(work, 'launched');
  const launcher = join(work, 'record-launch.sh');
  writeFileSync(
    launcher,
    `#!/bin/sh\nprintf '%s\\0' "$@" > '${record}.part'\nmv '${record}.part' '${record}'\n`,
  );
  chmodSync(launcher, 0o755);
  const temp = freshTemp();
  const s = await start(`https://127.0.0.1:${port}/manifest/offer-msi.json`, {
    env: { VELQUIST_TEST_INSTALLER_LAUNCHER: launcher, TMPDIR: temp },
    args: ['--mode=a b', 'plain', 'say "hi"'],
  });
  try {
    assert.equal(await s.waitForExit({ timeoutMs: 90000 }), 0);
    const folders = readdirSync(temp);
    assert.equal(folders.length, 1, folders.join(', '));
    assert.match(folders[0], /^velquist-0\.2\.0-updater-[A-Za-z0-9]{6}$/);
    const installer = join(temp, folders[0], 'velquist-0.2.0-installer.msi');
    assert.deepEqual(readFileSync(installer), MSI_PACKAGE);
    await waitFor(() => existsSync(record), { what: 'the installer to start' });
    assert.deepEqual(readFileSync(record, 'utf8').split('\0').slice(0, -1), [
      'msiexec.exe',
      '/i',
      installer,
      '/passive',
      '/promptrestart',
      'AUTOLAUNCHAPP=True',
      'LAUNCHAPPARGS="--mode=""a b"" plain ""say """"hi"""""""',
    ]);
  } finally {
    await s.stop();
  }
});

test('a download that stalls after its head ends at the stall bound, and the interface starts', { skip }, async () => {
  const stalled = `https://127.0.0.1:${port}/stall/100`;
  const temp = freshTemp();
  const s = await start(`https://127.0.0.1:${port}/manifest/offer-stall.json`, {
    env: { VELQUIST_TEST_EXCHANGE_BOUND_MS: '2000', TMPDIR: temp },
  });
  try {
    const failed = `Auto-update: Error during the update process:  request or response body error for url (${stalled})`;
    await s.waitForConsole(failed);
    assertInOrder(s.consoleText(), [RUNNING, 'Auto-update: Found update: ', failed]);
    assert.ok(!s.consoleText().includes('started downloading'), 'no byte arrived');
    await waitForHeader(s);
    assert.deepEqual(readdirSync(temp), []);
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('after an installer that cannot start, the planner works on: a store set and save succeed', { skip }, async () => {
  const temp = freshTemp();
  const s = await start(`https://127.0.0.1:${port}/manifest/offer-exe.json`, { env: { TMPDIR: temp } });
  try {
    // Linux cannot start the Windows installer (written without execute permission).
    const failed = 'Auto-update: Error during the update process:  Permission denied';
    await s.waitForConsole(failed);
    await waitForHeader(s);
    // Once more with the stores open, as a later install would find them.
    const outcome = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      const bridge = window.__HOST_BRIDGE__;
      (async () => {
        const rid = await bridge.invoke('plugin:store|load', { path: 'tasks.json' });
        const offer = await bridge.invoke('plugin:updater|check', {});
        let install;
        try {
          await bridge.invoke('plugin:updater|download_and_install',
            { onEvent: new bridge.Channel(() => {}), rid: offer.rid });
          install = 'installed';
        } catch (error) {
          install = error;
        }
        await bridge.invoke('plugin:store|set', { rid, key: 'after-install', value: true });
        await bridge.invoke('plugin:store|save', { rid });
        return { install };
      })().then(done, (error) => done({ error: String(error) }));`);
    assert.deepEqual(outcome, { install: 'Permission denied' });
    const tasks = JSON.parse(readFileSync(join(s.folders.appData, 'tasks.json'), 'utf8'));
    assert.equal(tasks['after-install'], true);
    // Neither failed install left its folder behind.
    assert.deepEqual(readdirSync(temp), []);
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});
