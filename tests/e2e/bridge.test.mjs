// The command bridge as the page uses it, in the real window: the program's own command,
// refusals, a large raw body written to disk, and channel ordering.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startPlanner } from './lib/driver.mjs';
import { xorshiftBytes } from './lib/bytes.mjs';
import { allowLongScripts, invoke } from './lib/page.mjs';

let s;
before(async () => {
  s = await startPlanner();
  await allowLongScripts(s);
  await s.waitForApp();
});
after(async () => {
  if (!s) return;
  await s.closeWindow();
  await s.stop();
});

test('the own greeting answers an accented name unchanged', async () => {
  assert.deepEqual(await invoke(s, 'greet', { name: 'Élodie' }), {
    ok: "Hello, Élodie! You've been greeted from C++!",
  });
});

test('a service command the page is not granted is refused by the access table', async () => {
  assert.deepEqual(await invoke(s, 'plugin:process|restart', {}), {
    error: 'Command plugin:process|restart not allowed by ACL',
  });
});

test('the opener refuses a store file of the data directory', async () => {
  const path = join(s.folders.appData, 'tasks.json');
  assert.deepEqual(await invoke(s, 'plugin:opener|open_path', { path }), {
    error: `Not allowed to open path ${path}`,
  });
});

const BIG = 32 * 1024 * 1024;
const makeBytes = () => xorshiftBytes(BIG);

test('a 32 MiB attachment crosses as a raw body and lands byte for byte', async () => {
  const uuid = randomUUID();
  const dir = `attachments/${uuid}`;
  assert.deepEqual(
    await invoke(s, 'plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } }),
    { ok: null },
  );
  const written = await invoke(s, 'plugin:fs|write_file', null, {
    makeBody: `() => (${xorshiftBytes})(${BIG})`,
    headers: { path: encodeURIComponent(`${dir}/big.bin`), options: '{"baseDir":14}' },
  });
  assert.deepEqual(written, { ok: null });
  const file = join(s.folders.appData, 'attachments', uuid, 'big.bin');
  const expected = makeBytes();
  assert.equal(statSync(file).size, expected.length);
  const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
  assert.equal(digest(readFileSync(file)), digest(expected));
});

test('a body that ends inside its third part lands whole, and so does one sent from a view', async () => {
  const size = 17 * 1024 * 1024 + 4;
  const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
  for (const [name, make] of [
    ['odd.bin', `() => (${xorshiftBytes})(${size}, 3)`],
    ['view.bin', `() => (${xorshiftBytes})(${size + 8}, 3).subarray(8)`],
  ]) {
    const uuid = randomUUID();
    const dir = `attachments/${uuid}`;
    await invoke(s, 'plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } });
    // Ahead of the second part, the same part without the key and with other bytes: refused,
    // unread, and the upload goes on.
    const { written, forged } = await s.execAsync(
      `const [makeBody, path, done] = arguments;
       const realFetch = window.fetch;
       let forged = null;
       window.fetch = async (url, init) => {
         const part = new Headers(init.headers).get('X-Bridge-Body');
         if (!forged && part && part.split(' ')[1] !== '0') {
           const headers = new Headers(init.headers);
           headers.delete('X-Bridge-Key');
           const answer = await realFetch(url, { ...init, headers, body: new Uint8Array(init.body.length) });
           forged = { status: answer.status, text: await answer.text() };
         }
         return realFetch(url, init);
       };
       window.__HOST_BRIDGE__.invoke('plugin:fs|write_file', (0, eval)('(' + makeBody + ')')(),
         { headers: { path, options: '{"baseDir":14}' } })
         .then((ok) => ({ ok }), (error) => ({ error }))
         .then((written) => { window.fetch = realFetch; done({ written, forged }); });`,
      [make, encodeURIComponent(`${dir}/${name}`)],
    );
    assert.deepEqual(written, { ok: null }, name);
    assert.deepEqual(forged, { status: 403, text: '' }, name);
    const expected = name === 'odd.bin' ? xorshiftBytes(size, 3) : xorshiftBytes(size + 8, 3).subarray(8);
    const file = readFileSync(join(s.folders.appData, 'attachments', uuid, name));
    assert.equal(file.length, size, name);
    assert.equal(digest(file), digest(expected), name);
  }
});

// Each case: what the host "sends", in arrival order. The function must see 'a' then 'b',
// nothing before index 0 has arrived, and nothing once the channel is released.
const channelCases = [
  {
    name: 'index 1 before index 0',
    arrivals: [{ index: 1, message: 'b' }, { index: 0, message: 'a' }, { index: 2, end: true }],
  },
  {
    name: 'the end marker before the last message',
    arrivals: [{ index: 1, message: 'b' }, { index: 2, end: true }, { index: 0, message: 'a' }],
  },
  {
    name: 'the end marker first of all',
    arrivals: [{ index: 2, end: true }, { index: 1, message: 'b' }, { index: 0, message: 'a' }],
  },
];

test('channel messages reach the function in index order and the channel is released after the last', async (t) => {
  for (const { name, arrivals } of channelCases) {
    await t.test(name, async () => {
      const { seen, steps } = await s.exec(
        `const [arrivals] = arguments;
         const bridge = window.__HOST_BRIDGE__;
         const seen = [];
         const channel = new bridge.Channel((m) => seen.push(m));
         const steps = [];
         for (const a of arrivals) {
           bridge.__deliver(channel.id, a);
           steps.push(seen.join(''));
         }
         // Released: a stray message for the old id reaches nobody.
         bridge.__deliver(channel.id, { index: 2, message: 'late' });
         return { seen, steps };`,
        [arrivals],
      );
      assert.deepEqual(seen, ['a', 'b']);
      const first = arrivals.findIndex((a) => a.index === 0);
      assert.deepEqual(steps.slice(0, first + 1), [...Array(first).fill(''), 'ab']);
    });
  }
});
