// The page-side bridge script, run against a fake window, crypto, fetch and timer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const source = readFileSync(
  fileURLToPath(new URL('../../../shell/bridge/bridge_script.js', import.meta.url)),
  'utf8',
).replace("'@BRIDGE_KEY@'", JSON.stringify('k3y'));

// Loads a fresh bridge. answer(cmd, request) decides each fetch's response.
function load({ ids = null, answer = () => jsonAnswer('ok', null), withFetch = true } = {}) {
  const requests = [];
  const warnings = [];
  const timers = [];
  let next = 1;
  const window = {
    crypto: {
      getRandomValues(a) {
        for (let i = 0; i < a.length; i++) a[i] = ids && ids.length ? ids.shift() : next++;
        return a;
      },
    },
  };
  const fetch = async (url, init) => {
    const cmd = decodeURIComponent(url.slice('bridge://localhost/'.length));
    const request = { url, cmd, method: init.method, body: init.body, headers: new Headers(init.headers) };
    requests.push(request);
    return answer(cmd, request);
  };
  if (withFetch) window.fetch = fetch;
  const console = { warn: (...a) => warnings.push(a.join(' ')) };
  const setTimeout = (fn, ms) => timers.push({ fn, ms });
  new Function('window', 'console', 'setTimeout', source)(window, console, setTimeout);
  return { bridge: window.__HOST_BRIDGE__, window, fetch, requests, warnings, timers };
}

function jsonAnswer(status, value) {
  return new Response(JSON.stringify(value), {
    headers: { 'X-Bridge-Status': status, 'Content-Type': 'application/json' },
  });
}

const settle = () => new Promise((r) => setImmediate(r));

test('a JSON call carries key, callback ids, content type and per-call headers', async () => {
  const { bridge, requests } = load({ answer: () => jsonAnswer('ok', { a: 1 }) });
  // a per-call header cannot stand in for one of the bridge's own, whatever its case
  const headers = { path: 'a%2Fb', 'x-bridge-key': 'forged', 'CONTENT-TYPE': 'text/plain' };
  const value = await bridge.invoke('plugin:store|get', { rid: 7, key: 'k' }, { headers });
  assert.deepEqual(value, { a: 1 });
  await bridge.invoke('greet', { name: 'a' });
  const [r, plain] = requests;
  assert.equal(plain.headers.get('x-bridge-key'), 'k3y');
  assert.equal(plain.headers.get('content-type'), 'application/json');
  assert.equal(r.url, 'bridge://localhost/plugin%3Astore%7Cget');
  assert.equal(r.method, 'POST');
  assert.equal(r.body, '{"rid":7,"key":"k"}');
  assert.equal(r.headers.get('content-type'), 'application/json');
  assert.equal(r.headers.get('x-bridge-key'), 'k3y');
  assert.equal(r.headers.get('path'), 'a%2Fb');
  assert.match(r.headers.get('x-bridge-callback'), /^\d+$/);
  assert.notEqual(r.headers.get('x-bridge-callback'), r.headers.get('x-bridge-error'));
});

test('JSON conversion of arguments', async () => {
  const { bridge, requests } = load();
  const channel = new bridge.Channel();
  const cases = [
    [undefined, '{}'],
    [{ path: 'tasks.json', options: undefined }, '{"path":"tasks.json"}'],
    [{ m: new Map([['x', 1], ['y', new Map([['z', 2]])]]) }, '{"m":{"x":1,"y":{"z":2}}}'],
    [{ bytes: new Uint8Array([0, 255, 7]) }, '{"bytes":[0,255,7]}'],
    [{ buf: new Uint8Array([1, 2]).buffer }, '{"buf":[1,2]}'],
    [{ onEvent: channel, rid: 3 }, `{"onEvent":"__CHANNEL__:${channel.id}","rid":3}`],
    [{ deep: [new Map([['c', channel]])] }, `{"deep":[{"c":"__CHANNEL__:${channel.id}"}]}`],
  ];
  for (const [args, _] of cases) await bridge.invoke('plugin:x|y', args);
  assert.deepEqual(requests.map((r) => r.body), cases.map(([, body]) => body));
});

test('byte arguments travel as the raw body', async () => {
  const { bridge, requests } = load();
  const bytes = new Uint8Array([1, 2, 3]);
  const forms = [bytes, bytes.buffer, new DataView(bytes.buffer), new Uint16Array([9])];
  for (const args of forms) {
    await bridge.invoke('plugin:fs|write_file', args, { headers: { path: 'p', options: '{"baseDir":14}' } });
  }
  for (const [i, r] of requests.entries()) {
    assert.equal(r.body, forms[i], `form ${i}`);
    assert.equal(r.headers.get('content-type'), 'application/octet-stream');
    assert.equal(r.headers.get('options'), '{"baseDir":14}');
  }
});

test('a byte body over 8 MiB goes in parts of 8 MiB, and the last one is the call', async () => {
  const MiB = 1024 * 1024;
  const partAnswer = () => new Response(null, { headers: { 'X-Bridge-Status': 'part' } });
  // The host's side: a part that leaves the body short is taken, the last one answers the call.
  const { bridge, requests } = load({
    answer: (cmd, r) => {
      const part = r.headers.get('x-bridge-body');
      if (!part) return jsonAnswer('ok', 'written');
      const [, offset, total] = part.split(' ').map(Number);
      return offset + r.body.byteLength < total ? partAnswer() : jsonAnswer('ok', 'written');
    },
  });
  for (const [size, parts] of [[8 * MiB, 1], [8 * MiB + 1, 2], [24 * MiB, 3]]) {
    requests.length = 0;
    const bytes = new Uint8Array(size + 3).subarray(3);  // a view that does not start its buffer
    bytes[0] = 1;
    bytes[size - 1] = 2;
    const value = await bridge.invoke('plugin:fs|write_file', bytes, { headers: { path: 'p' } });
    assert.equal(value, 'written', `${size}`);
    assert.equal(requests.length, parts, `${size}`);
    if (parts === 1) {
      assert.equal(requests[0].body, bytes);
      assert.equal(requests[0].headers.get('x-bridge-body'), null);
      continue;
    }
    const [upload] = requests[0].headers.get('x-bridge-body').split(' ');
    requests.forEach((r, i) => {
      assert.equal(r.headers.get('x-bridge-body'), `${upload} ${i * 8 * MiB} ${size}`);
      assert.equal(r.headers.get('path'), 'p');
      assert.equal(r.headers.get('x-bridge-key'), 'k3y');
      assert.equal(r.headers.get('content-type'), 'application/octet-stream');
      assert.equal(r.headers.get('x-bridge-callback'), requests[0].headers.get('x-bridge-callback'));
      assert.equal(r.body.byteLength, i < parts - 1 ? 8 * MiB : size - i * 8 * MiB);
      assert.equal(r.body.buffer, bytes.buffer, 'the parts are views, not copies');
    });
    assert.equal(requests[0].body[0], 1);
    assert.equal(requests[parts - 1].body.at(-1), 2);
  }
});

test('at most two bodies travel in parts at once; the others wait their turn', async () => {
  const MiB = 1024 * 1024;
  const active = new Set();
  let most = 0;
  const { bridge } = load({
    answer: async (cmd, r) => {
      const part = r.headers.get('x-bridge-body');
      if (!part) return jsonAnswer('ok', 'small');
      const [upload, offset, total] = part.split(' ').map(Number);
      active.add(upload);
      most = Math.max(most, active.size);
      await settle();
      if (offset + r.body.byteLength < total)
        return new Response(null, { headers: { 'X-Bridge-Status': 'part' } });
      active.delete(upload);
      return upload % 2 ? jsonAnswer('ok', 'written') : jsonAnswer('error', 'refused');
    },
  });
  const calls = [];
  for (let i = 0; i < 5; i++) calls.push(bridge.invoke('plugin:fs|write_file', new Uint8Array(17 * MiB)));
  calls.push(bridge.invoke('plugin:fs|write_file', new Uint8Array(1)));
  const settled = await Promise.allSettled(calls);
  assert.equal(most, 2);
  assert.equal(settled.length, 6);
  assert.equal(settled.at(-1).value, 'small');
  // A refused body passes its turn on as well as a written one.
  assert.ok(settled.slice(0, 5).every((r) => r.value === 'written' || r.reason === 'refused'));
});

test('a part the host does not take fails the call and sends nothing more', async () => {
  const MiB = 1024 * 1024;
  for (const [answer, expected] of [
    [() => jsonAnswer('error', 'request body of 1 bytes is larger than this computer\'s memory'),
      'request body of 1 bytes is larger than this computer\'s memory'],
    [() => new Response(null, { status: 403 }),
      'bridge request for plugin:fs|write_file failed with HTTP status 403'],
    [() => jsonAnswer('ok', null), 'bridge request for plugin:fs|write_file failed with HTTP status 200'],
  ]) {
    const { bridge, requests } = load({ answer });
    await assert.rejects(bridge.invoke('plugin:fs|write_file', new Uint8Array(20 * MiB)),
      (e) => e === expected);
    assert.equal(requests.length, 1);
  }
});

test('answers are read by content type and status', async () => {
  const answers = {
    json: () => jsonAnswer('ok', null),
    text: () => new Response('hi', { headers: { 'X-Bridge-Status': 'ok', 'Content-Type': 'text/plain' } }),
    bytes: () =>
      new Response(new Uint8Array([5, 6]), {
        headers: { 'X-Bridge-Status': 'ok', 'Content-Type': 'application/octet-stream' },
      }),
    refused: () => jsonAnswer('error', 'Command plugin:x|refused not allowed by ACL'),
    forbidden: () => new Response(null, { status: 403 }),
    broken: () => Promise.reject(new TypeError('Load failed')),
  };
  const { bridge } = load({ answer: (cmd) => answers[cmd.split('|')[1]]() });
  assert.equal(await bridge.invoke('plugin:x|json'), null);
  assert.equal(await bridge.invoke('plugin:x|text'), 'hi');
  const buf = await bridge.invoke('plugin:x|bytes');
  assert.ok(buf instanceof ArrayBuffer);
  assert.deepEqual([...new Uint8Array(buf)], [5, 6]);
  await assert.rejects(bridge.invoke('plugin:x|refused'), (e) => e === 'Command plugin:x|refused not allowed by ACL');
  await assert.rejects(bridge.invoke('plugin:x|forbidden'), /HTTP status 403/);
  await assert.rejects(bridge.invoke('plugin:x|broken'), /Load failed/);
});

test('a call made before the bridge can send waits and is retried every 50 ms', async () => {
  const env = load({ withFetch: false, answer: () => jsonAnswer('ok', 'late') });
  const result = env.bridge.invoke('plugin:app|name');
  const second = env.bridge.invoke('plugin:app|version');
  assert.equal(env.timers.length, 1, 'one retry timer for the whole queue');
  assert.equal(env.timers[0].ms, 50);
  env.timers.shift().fn();  // still not ready: tries again later
  assert.equal(env.timers.length, 1);
  env.window.fetch = env.fetch;
  env.timers.shift().fn();
  assert.equal(await result, 'late');
  assert.equal(await second, 'late');
  assert.deepEqual(env.requests.map((r) => r.cmd), ['plugin:app|name', 'plugin:app|version']);
});

test('callback ids are unsigned 32-bit values and never reused while registered', () => {
  const { bridge } = load({ ids: [4294967295, 4294967295, 9] });
  const a = bridge.transformCallback(() => {});
  const b = bridge.transformCallback(() => {});
  assert.deepEqual([a, b], [4294967295, 9]);
});

test('one-shot callbacks remove themselves; unknown ids only warn', () => {
  const { bridge, warnings } = load();
  const seen = [];
  const id = bridge.transformCallback((v) => seen.push(v), true);
  bridge.__deliver(id, 1);
  bridge.__deliver(id, 2);
  bridge.__deliver(123456, 3);
  assert.deepEqual(seen, [1]);
  assert.equal(warnings.length, 2);
  assert.match(warnings[0], new RegExp(`${id}`));
});

test('channel messages reach the handler in index order and the channel is released after the last', () => {
  // [arrival order, number of messages]
  const orders = [
    [[0, 1, 2, 'end3'], 3],
    [[1, 0, 2, 'end3'], 3],
    [[2, 'end3', 1, 0], 3],
    [['end2', 1, 0], 2],
    [['end0'], 0],
    [[0, 0, 1, 'end2'], 2],  // a repeated index is delivered once
  ];
  for (const [order, count] of orders) {
    const { bridge, warnings } = load();
    const seen = [];
    const channel = new bridge.Channel();
    channel.onmessage = (m) => seen.push(m);
    for (const step of order) {
      if (typeof step === 'string') bridge.__deliver(channel.id, { index: Number(step.slice(3)), end: true });
      else bridge.__deliver(channel.id, { index: step, message: `m${step}` });
    }
    assert.deepEqual(seen, Array.from({ length: count }, (_, i) => `m${i}`), `order ${order}`);
    bridge.__deliver(channel.id, { index: count, message: 'after' });
    assert.equal(warnings.length, 1, `released after the last, order ${order}`);
  }
});

test('a channel handler given to the constructor or set later both receive', () => {
  const { bridge } = load();
  const seen = [];
  const channel = new bridge.Channel((m) => seen.push(`ctor ${m}`));
  bridge.__deliver(channel.id, { index: 0, message: 'a' });
  channel.onmessage = (m) => seen.push(`set ${m}`);
  bridge.__deliver(channel.id, { index: 1, message: 'b' });
  assert.deepEqual(seen, ['ctor a', 'set b']);
  assert.equal(JSON.stringify(channel), `"__CHANNEL__:${channel.id}"`);
});

test('listen subscribes on the host, receives events and unlisten unsubscribes', async () => {
  const { bridge, requests } = load({ answer: () => jsonAnswer('ok', 1) });
  const got = [];
  const unlisten = await bridge.listen('store://change', (e) => got.push(e.payload));
  const listenCall = JSON.parse(requests[0].body);
  assert.equal(requests[0].cmd, 'plugin:event|listen');
  assert.equal(listenCall.event, 'store://change');
  bridge.__event('store://change', { key: 'a' });
  bridge.__event('other', {});
  await unlisten();
  bridge.__event('store://change', { key: 'b' });
  assert.deepEqual(got, [{ key: 'a' }]);
  assert.equal(requests[1].cmd, 'plugin:event|unlisten');
  assert.deepEqual(JSON.parse(requests[1].body), { event: 'store://change', eventId: listenCall.handler });
});

test('the global cannot be replaced or reconfigured', async () => {
  const { window, bridge } = load();
  assert.throws(() => {
    window.__HOST_BRIDGE__ = {};
  });
  assert.throws(() => Object.defineProperty(window, '__HOST_BRIDGE__', { value: 1 }));
  assert.throws(() => {
    bridge.invoke = null;
  });
  assert.equal(window.__HOST_BRIDGE__, bridge);
  await settle();
});
