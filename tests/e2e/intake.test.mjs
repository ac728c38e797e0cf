// The bridge's intake as hostile script in the page meets it, through fetch to the bridge scheme
// with and without the key (which such a script can take from the page's own calls): nothing
// without the key is looked at, bodies the bridge does not read are refused, memory follows the
// bytes that arrive, and the host carries on.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import {
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { startPlanner, waitFor } from './lib/driver.mjs';
import { xorshiftBytes } from './lib/bytes.mjs';
import { allowLongScripts, invoke, startWithConsole } from './lib/page.mjs';
import { click, findAll, sendKeys } from './lib/pupil.mjs';

const MiB = 1024 * 1024;
const GiB = 1024 * MiB;

// The planner's own process: the one running the planner binary on this session's data folder.
function hostPid(session) {
  const binary = realpathSync(process.env.VELQUIST_BINARY);
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== binary) continue;
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (env.includes(`XDG_DATA_HOME=${session.folders.data}`)) return Number(pid);
    } catch {
      // gone meanwhile, or not ours
    }
  }
  throw new Error('the planner process was not found');
}

function residentBytes(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
}

// Page script that defines send(cmd, {key, body, headers}): one fetch to the bridge with the
// page's key (taken from one of its own calls), the callback headers and the given ones; it gives
// {status, bridge, text}.
const withSend = (script) => `
  const done = arguments[arguments.length - 1];
  const args = arguments;
  (async () => {
    const realFetch = window.fetch;
    let pageKey = null;
    window.fetch = (url, init) => {
      pageKey = new Headers(init.headers).get('X-Bridge-Key');
      return realFetch(url, init);
    };
    await window.__HOST_BRIDGE__.invoke('greet', { name: 'x' });
    window.fetch = realFetch;
    const send = async (cmd, { key = pageKey, body, headers = {} } = {}) => {
      const h = { 'X-Bridge-Callback': '1', 'X-Bridge-Error': '2', ...headers };
      if (key) h['X-Bridge-Key'] = key;
      const r = await realFetch('bridge://localhost/' + encodeURIComponent(cmd),
        { method: 'POST', body, headers: h });
      return { status: r.status, bridge: r.headers.get('X-Bridge-Status'), text: await r.text() };
    };
    ${script}
  })().catch((e) => done({ failed: String(e) }));`;

const refusal = (text) => ({ status: 200, bridge: 'error', text: JSON.stringify(text) });
const dropped = { status: 403, bridge: null, text: '' };
const greeting = { ok: "Hello, encore! You've been greeted from C++!" };

test('without the key nothing is looked at; bodies the bridge does not read are refused', async () => {
  const s = await startWithConsole();
  try {
    await allowLongScripts(s);
    await s.waitForApp();
    const results = await s.execAsync(withSend(`
      const json = { 'Content-Type': 'application/json' };
      const bytes = { 'Content-Type': 'application/octet-stream' };
      const formWithBlob = () => { const f = new FormData(); f.append('a', new Blob(['x'])); return f; };
      const keyless = {
        brace: await send('greet', { key: null, body: '{', headers: json }),
        wrongKey: await send('greet', { key: 'wrong', body: '{', headers: json }),
        badCallback: await send('greet', { key: null, body: '{}',
          headers: { ...json, 'X-Bridge-Callback': 'x' } }),
        blob: await send('x', { key: null, body: new Blob([]) }),
        bigJson: await send('greet', { key: null, body: '[' + '1,'.repeat(16 * 1024 * 1024) + '1]',
          headers: json }),
      };
      const keyed = {
        emptyBlob: await send('x', { body: new Blob([]) }),
        textBlob: await send('x', { body: new Blob(['{}']) }),
        formWithBlob: await send('x', { body: formWithBlob() }),
        params: await send('x', { body: new URLSearchParams('a=1') }),
        blobPart: await send('plugin:fs|write_file', { body: new Blob(['x']),
          headers: { 'X-Bridge-Body': '1 0 10' } }),
        text: await send('greet', { body: '{"name":"x"}' }),
        brace: await send('greet', { body: '{', headers: json }),
        badEscape: await send('plugin:fs|write_file', { body: new Uint8Array([1]),
          headers: { ...bytes, path: 'attachments%2Fw%zz.bin', options: '{"baseDir":14}' } }),
      };
      const after = await window.__HOST_BRIDGE__.invoke('greet', { name: 'encore' })
        .then((ok) => ({ ok }), (error) => ({ error }));
      done({ keyless, keyed, after });`));
    const { keyless, keyed, after } = results;
    for (const [what, got] of Object.entries(keyless)) assert.deepEqual(got, dropped, what);
    const notRead = refusal('request body must be application/json or application/octet-stream');
    assert.deepEqual(keyed, {
      emptyBlob: notRead,
      textBlob: notRead,
      formWithBlob: notRead,
      params: notRead,
      blobPart: notRead,
      text: notRead,
      brace: refusal('request body is not valid JSON'),
      badEscape: refusal('path has a malformed percent escape'),
    });
    assert.deepEqual(after, greeting);
    const lines = s.consoleText().split('\n').filter((l) => l.startsWith('bridge: dropped call'));
    assert.deepEqual(lines, [
      'bridge: dropped call of "greet" with a wrong bridge key',
      'bridge: dropped call of "greet" with a wrong bridge key',
      'bridge: dropped call of "greet" with a wrong bridge key',
      'bridge: dropped call of "x" with a wrong bridge key',
      'bridge: dropped call of "greet" with a wrong bridge key',
    ]);
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('bodies are held to their limits: JSON over 16 MiB is refused unparsed; a 64 MiB write and six documents picked at once land', async () => {
  const s = await startPlanner();
  try {
    await allowLongScripts(s);
    await s.waitForApp();
    const jsonLimit = 'JSON request body is larger than 16777216 bytes, the most the bridge parses';
    const rawLimit = 'request body is larger than 1073741824 bytes, the most the bridge takes';
    // The page's own bridge sends a long argument as JSON; an array of byte values as well.
    assert.deepEqual(await invoke(s, 'greet', null, { makeBody: `() => ({ name: 'x'.repeat(32 * ${MiB}) })` }),
      { error: jsonLimit });
    assert.deepEqual(await invoke(s, 'plugin:fs|write_file', null, {
      makeBody: `() => Array.from({ length: 16 * ${MiB} }, () => 7)`,
      headers: { path: 'attachments%2Flist.bin', options: '{"baseDir":14}' },
    }), { error: jsonLimit });
    const announced = await s.execAsync(withSend(`
      const part = (id, total) => ({ 'Content-Type': 'application/octet-stream',
        'X-Bridge-Body': id + ' 0 ' + total });
      done({
        over: await send('plugin:fs|write_file', { body: new Uint8Array(1), headers: part(1, ${GiB} + 1) }),
        twoGiB: await send('plugin:fs|write_file', { body: new Uint8Array(1), headers: part(2, 2 * ${GiB}) }),
        huge: await send('plugin:fs|write_file', { body: new Uint8Array(1), headers: part(3, 2 ** 40) }),
        jsonParts: await send('greet', { body: '[', headers: { ...part(4, 16 * ${MiB} + 1),
          'Content-Type': 'application/json' } }),
      });`));
    assert.deepEqual(announced, {
      over: refusal(rawLimit),
      twoGiB: refusal(rawLimit),
      huge: refusal(rawLimit),
      jsonParts: refusal(jsonLimit),
    });

    const uuid = randomUUID();
    const dir = `attachments/${uuid}`;
    await invoke(s, 'plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } });
    const size = 64 * MiB;
    assert.deepEqual(await invoke(s, 'plugin:fs|write_file', null, {
      makeBody: `() => (${xorshiftBytes})(${size}, 5)`,
      headers: { path: encodeURIComponent(`${dir}/big.bin`), options: '{"baseDir":14}' },
    }), { ok: null });
    const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
    const file = readFileSync(join(s.folders.appData, 'attachments', uuid, 'big.bin'));
    assert.equal(file.length, size);
    assert.equal(digest(file), digest(xorshiftBytes(size, 5)));

    // Six documents of 12 MiB picked at once: each goes in parts, more than the host lets wait
    // at once, and every copy lands.
    const folder = mkdtempSync(join(tmpdir(), 'velquist-docs-'));
    const documents = [1, 2, 3, 4, 5, 6].map((n) => {
      const path = join(folder, `fiche ${n}.pdf`);
      writeFileSync(path, xorshiftBytes(12 * MiB, n));
      return path;
    });
    await click(s, '.day.today .head .add');
    const task = '.day.today .tasks .Task';
    await sendKeys(s, `${task} .actions label input[type=file]`, documents.join('\n'));
    await waitFor(async () => (await findAll(s, `${task} .attachment`)).length === 6, {
      timeoutMs: 120000,
      what: 'six attachments on the task',
    });
    const copies = readdirSync(join(s.folders.appData, 'attachments'))
      .filter((d) => d !== uuid)
      .map((d) => readdirSync(join(s.folders.appData, 'attachments', d)).map((f) => join(d, f))[0]);
    assert.equal(copies.length, 6);
    for (const copy of copies) {
      const n = Number(/fiche (\d)\.pdf$/.exec(copy)[1]);
      const bytes = readFileSync(join(s.folders.appData, 'attachments', copy));
      assert.equal(digest(bytes), digest(xorshiftBytes(12 * MiB, n)), copy);
    }
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('announced bodies take memory only as bytes arrive, and an abandoned one is freed after 30 s', async () => {
  const s = await startPlanner();
  try {
    await allowLongScripts(s);
    await s.waitForApp();
    const pid = hostPid(s);
    const announce = (id, bytes) => s.execAsync(withSend(`
      done(await send('plugin:fs|write_file', { body: new Uint8Array(${bytes}),
        headers: { 'Content-Type': 'application/octet-stream', 'X-Bridge-Body': '${id} 0 ${GiB}' } }));`));
    const taken = { status: 200, bridge: 'part', text: '' };
    await announce(100, 1);  // the first request of its kind sets up more than it needs
    const before = residentBytes(pid);
    for (const id of [1, 2, 3]) assert.deepEqual(await announce(id, 1), taken, `upload ${id}`);
    const grown = residentBytes(pid) - before;
    assert.ok(grown < 64 * MiB, `three announcements of 1 GiB grew the host by ${grown / MiB} MiB`);

    // Four wait already; a fifth is refused until one of them goes.
    assert.deepEqual(await announce(4, 1),
      refusal('too many request bodies are arriving in parts at once (4 at most)'));
    // A part without a body gives its upload up at once.
    assert.deepEqual(await announce(100, 0), refusal('request body part without a body'));
    // Nothing more arrives: the timer frees the uploads, and the memory a large first part took.
    assert.deepEqual(await announce(5, 48 * MiB), taken);
    await new Promise((r) => setTimeout(r, 3000));  // the web view lets its own copies go
    const holding = residentBytes(pid);
    await waitFor(() => residentBytes(pid) < holding - 40 * MiB, {
      timeoutMs: 60000,
      intervalMs: 500,
      what: 'the abandoned upload to be freed',
    });
    assert.deepEqual(await announce(6, 1), taken);
    assert.deepEqual(await invoke(s, 'greet', { name: 'encore' }), greeting);
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

// WebKitGTK 2.50.6 keeps no blob registry in the process that hands a scheme request over: asked
// for the body of a request that holds a Blob, it dereferences a null pointer. A Blob with the
// bridge's content type and key cannot be told from bytes before that, so it still ends the host.
// The day this fails, the library reads such bodies and the content-type check can go.
test('the web view library ends the host on a Blob body that carries the key and a bridge content type', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    s.execAsync(withSend(`
      done(await send('x', { body: new Blob(['{}'], { type: 'application/octet-stream' }) }));`))
      .catch(() => {});
    assert.equal(await s.waitForExit(), 128 + 11, 'ended by SIGSEGV');
  } finally {
    await s.stop();
  }
});
