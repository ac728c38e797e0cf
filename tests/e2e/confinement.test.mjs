// What a page can reach through the bridge, in the real window: paths holding a NUL, store names
// that lead out of the data folder or name no file, and revealing an attachment. The planner runs
// on a private session bus with a stand-in file manager, and the only application the desktop
// may start is a script that writes down what it was given.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync,
} from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { makeFolders, startPlanner, waitFor } from './lib/driver.mjs';
import { allowLongScripts, invoke } from './lib/page.mjs';

const fileManager = join(dirname(resolve(process.env.VELQUIST_BINARY || 'velquist')), 'fake-file-manager');
const skip = existsSync(fileManager) ? false : `no ${fileManager}`;

const busConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

let s;
let bus;
let manager;
let folders;
let shownLog;
let launchedLog;
let outside;

// A bus of our own, with no services to start: nothing lingers after the test.
async function startBus(root) {
  const config = join(root, 'bus.conf');
  writeFileSync(config, busConfig);
  bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((ok, fail) => {
    let out = '';
    bus.once('exit', (code) => fail(new Error(`dbus-daemon ended (${code})`)));
    bus.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) ok(out.split('\n')[0].trim());
    });
  });
}

async function startFileManager(address) {
  manager = spawn(fileManager, [shownLog], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: 'inherit',
  });
  await waitFor(() => existsSync(`${shownLog}.ready`), { what: 'the file manager on the bus' });
}

// The desktop's default application for folders and documents writes down what it was given.
function recordLaunches() {
  const script = join(folders.root, 'record.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${launchedLog}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(folders.data, 'applications'), { recursive: true });
  writeFileSync(
    join(folders.data, 'applications', 'velquist-record.desktop'),
    `[Desktop Entry]\nType=Application\nName=Record\nExec=${script} %u\n` +
      'MimeType=inode/directory;text/plain;\n',
  );
  writeFileSync(
    join(folders.config, 'mimeapps.list'),
    '[Default Applications]\ninode/directory=velquist-record.desktop\ntext/plain=velquist-record.desktop\n',
  );
}

const lines = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []);
const mkdir = (path) =>
  invoke(s, 'plugin:fs|mkdir', { path, options: { baseDir: 14, recursive: true } });
const writeText = (path, text) =>
  invoke(s, 'plugin:fs|write_file', null, {
    makeBody: `() => new TextEncoder().encode(${JSON.stringify(text)})`,
    headers: { path: encodeURIComponent(path), options: '{"baseDir":14}' },
  });

before(async () => {
  if (skip) return;
  folders = makeFolders();
  shownLog = join(folders.root, 'shown.txt');
  launchedLog = join(folders.root, 'launched.txt');
  outside = join(folders.root, 'outside');
  mkdirSync(outside);
  writeFileSync(join(outside, 'secret.json'), '{"secret": true}');
  recordLaunches();
  const address = await startBus(folders.root);
  await startFileManager(address);
  s = await startPlanner({ folders, env: { DBUS_SESSION_BUS_ADDRESS: address } });
  await allowLongScripts(s);
  await s.waitForApp();
  for (const [dir, name, text] of [['u1', 'doc.txt', 'original'], ['u2', 'keep.txt', 'keep']]) {
    assert.deepEqual(await mkdir(`attachments/${dir}`), { ok: null });
    assert.deepEqual(await writeText(`attachments/${dir}/${name}`, text), { ok: null });
  }
});

after(async () => {
  if (s) {
    await s.closeWindow();
    await s.stop();
  }
  if (manager && manager.exitCode === null) manager.kill('SIGTERM');
  if (bus && bus.exitCode === null) bus.kill('SIGTERM');
});

test('a path holding a NUL is refused by every service and nothing is touched', { skip }, async () => {
  const refused = { error: 'path must not contain a NUL character' };
  const attachments = join(s.folders.appData, 'attachments');
  const recursive = { baseDir: 14, recursive: true };
  assert.deepEqual(
    await invoke(s, 'plugin:fs|remove', { path: 'attachments/u2/\u0000gone', options: recursive }),
    refused,
  );
  assert.deepEqual(
    await invoke(s, 'plugin:fs|remove', { path: 'attachments/\u0000', options: recursive }),
    refused,
  );
  assert.deepEqual(await invoke(s, 'plugin:fs|mkdir', { path: 'attachments/u3\u0000/x', options: recursive }), refused);
  assert.deepEqual(await writeText('attachments/u1/doc.txt\u0000.exe', 'overwritten'), refused);
  assert.deepEqual(await invoke(s, 'plugin:path|join', { paths: ['attachments', 'u2\u0000gone'] }), refused);
  assert.deepEqual(
    await invoke(s, 'plugin:opener|open_path', { path: join(attachments, 'u1', 'doc.txt\u0000', 'x') }),
    refused,
  );
  assert.deepEqual(
    await invoke(s, 'plugin:opener|reveal_item_in_dir', { path: join(attachments, 'u1\u0000') }),
    refused,
  );
  assert.deepEqual(await invoke(s, 'plugin:store|load', { path: 'tasks.json\u0000.x' }), {
    error: 'store path must not contain a NUL character',
  });
  assert.equal(readFileSync(join(attachments, 'u1', 'doc.txt'), 'utf8'), 'original');
  assert.equal(readFileSync(join(attachments, 'u2', 'keep.txt'), 'utf8'), 'keep');
  assert.deepEqual(readdirSync(attachments).sort(), ['u1', 'u2']);
  assert.deepEqual(lines(launchedLog), []);
});

test('a store name that leads out of the data folder or names no file is refused', { skip }, async () => {
  const appData = s.folders.appData;
  symlinkSync(join(outside, 'secret.json'), join(appData, 'out.json'));
  symlinkSync(outside, join(appData, 'out'));
  symlinkSync('..', join(appData, 'up'));
  const leadsOut = (name) => ({ error: `store path leads outside the app data directory: ${name}` });
  const cases = [
    ['out.json', leadsOut('out.json')],
    ['out/secret.json', leadsOut('out/secret.json')],
    ['out/new.json', leadsOut('out/new.json')],
    ['up/outside/secret.json', leadsOut('up/outside/secret.json')],
    ['attachments', { error: 'store path does not name a regular file: attachments' }],
    ['attachments/u1', { error: 'store path does not name a regular file: attachments/u1' }],
  ];
  for (const [path, expected] of cases) {
    assert.deepEqual(await invoke(s, 'plugin:store|load', { path }), expected, path);
  }
  // A link that stays inside opens the store it leads to.
  writeFileSync(join(appData, 'own.json'), '{"k": 1}');
  symlinkSync('own.json', join(appData, 'same.json'));
  const own = await invoke(s, 'plugin:store|load', { path: 'own.json' });
  assert.deepEqual(await invoke(s, 'plugin:store|load', { path: 'same.json' }), own);

  assert.equal(readFileSync(join(outside, 'secret.json'), 'utf8'), '{"secret": true}');
  assert.deepEqual(readdirSync(outside), ['secret.json']);
  assert.ok(lstatSync(join(appData, 'attachments')).isDirectory());
  assert.deepEqual(readdirSync(appData).filter((n) => n.includes('.corrupt-')), []);
});

test('revealing shows an attachment in its folder and nothing outside them', { skip }, async () => {
  const u1 = join(s.folders.appData, 'attachments', 'u1');
  const doc = join(u1, 'doc.txt');
  assert.deepEqual(await invoke(s, 'plugin:opener|reveal_item_in_dir', { path: doc }), { ok: null });
  assert.deepEqual(lines(shownLog), [`file://${encodeURI(doc)}`]);

  const cases = [
    ['/etc/passwd', { error: 'Not allowed to reveal path /etc/passwd' }],
    [join(s.folders.appData, 'tasks.json'), { error: `Not allowed to reveal path ${join(s.folders.appData, 'tasks.json')}` }],
    [`${doc}/x`, { error: `failed to reveal path: ${doc}/x with error: Not a directory` }],
  ];
  for (const [path, expected] of cases) {
    assert.deepEqual(await invoke(s, 'plugin:opener|reveal_item_in_dir', { path }), expected, path);
  }
  assert.equal(lines(shownLog).length, 1);
  assert.deepEqual(lines(launchedLog), []);

  // Without a file manager on the bus, the folder is opened instead.
  manager.kill('SIGTERM');
  await new Promise((r) => (manager.exitCode !== null ? r() : manager.once('exit', r)));
  assert.deepEqual(await invoke(s, 'plugin:opener|reveal_item_in_dir', { path: doc }), { ok: null });
  await waitFor(() => lines(launchedLog).length > 0, { what: 'the folder to be opened' });
  assert.deepEqual(lines(launchedLog), [u1]);
});
