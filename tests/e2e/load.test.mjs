// The command bridge under load, in the real window: a burst of small commands fired at once
// and many raw-body writes in parallel; every promise settles with its own answer and every
// file lands byte for byte.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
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

test('10,000 commands fired at once each settle with their own answer', async () => {
  const result = await s.execAsync(
    `const [count, done] = arguments;
     const bridge = window.__HOST_BRIDGE__;
     const calls = [];
     for (let i = 0; i < count; i += 1) {
       // Every tenth call is one the access table refuses, so answers cannot be swapped
       // between the two kinds without showing.
       calls.push(i % 10 === 9
         ? bridge.invoke('plugin:process|restart', {})
         : bridge.invoke('greet', { name: 'pupil ' + i }));
     }
     Promise.allSettled(calls).then((settled) => {
       const wrong = [];
       settled.forEach((r, i) => {
         const expected = i % 10 === 9
           ? { status: 'rejected', reason: 'Command plugin:process|restart not allowed by ACL' }
           : { status: 'fulfilled', value: "Hello, pupil " + i + "! You've been greeted from C++!" };
         const got = r.status === 'fulfilled' ? { status: r.status, value: r.value }
                                              : { status: r.status, reason: r.reason };
         if (JSON.stringify(got) !== JSON.stringify(expected)) wrong.push({ i, got });
       });
       done({ settled: settled.length, wrong: wrong.slice(0, 5), wrongCount: wrong.length });
     });`,
    [10000],
  );
  assert.deepEqual(result, { settled: 10000, wrong: [], wrongCount: 0 });
});

const MIB = 1024 * 1024;
const makeBytes = (seed) => xorshiftBytes(MIB, seed);

test('100 raw-body writes of 1 MiB in parallel all land byte for byte', async () => {
  const uuid = randomUUID();
  const dir = `attachments/${uuid}`;
  assert.deepEqual(
    await invoke(s, 'plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } }),
    { ok: null },
  );
  const count = 100;
  const answers = await s.execAsync(
    `const [dir, count, makeBytesSource, done] = arguments;
     const xorshiftBytes = (0, eval)('(' + makeBytesSource + ')');
     const writes = [];
     for (let i = 0; i < count; i += 1) {
       writes.push(window.__HOST_BRIDGE__.invoke('plugin:fs|write_file', xorshiftBytes(1024 * 1024, i), {
         headers: { path: encodeURIComponent(dir + '/part-' + i + '.bin'),
                    options: '{"baseDir":14}' },
       }));
     }
     Promise.allSettled(writes).then((settled) => done(settled.map((r) =>
       r.status === 'fulfilled' ? { ok: r.value === undefined ? null : r.value }
                                : { error: String(r.reason) })));`,
    [dir, count, String(xorshiftBytes)],
  );
  assert.deepEqual(answers, Array.from({ length: count }, () => ({ ok: null })));
  const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');
  const differing = [];
  for (let i = 0; i < count; i += 1) {
    const file = join(s.folders.appData, 'attachments', uuid, `part-${i}.bin`);
    if (digest(readFileSync(file)) !== digest(makeBytes(i))) differing.push(i);
  }
  assert.deepEqual(differing, []);
});
