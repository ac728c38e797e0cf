// The pupil's data against a second start, odd texts and hostile JSON, in the real window.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { makeFolders, startPlanner, waitFor } from './lib/driver.mjs';
import { allowLongScripts, invoke, startWithConsole } from './lib/page.mjs';
import { click, findAll, sendKeys, waitForStoreFile, waitProperty } from './lib/pupil.mjs';

const todayTasks = '.day.today .tasks .Task';
const FFFD = '\ufffd';

async function start(options) {
  const s = await startPlanner(options);
  await allowLongScripts(s);
  await s.waitForApp();
  return s;
}

const contents = (json) => Object.values(json).map((t) => t.content).sort();

// Adds a task on today in this window and types its text; waits until it is in the file.
async function addTask(s, text, file) {
  const before = (await findAll(s, todayTasks)).length;
  await click(s, '.day.today .head .add');
  await waitFor(async () => (await findAll(s, todayTasks)).length === before + 1, { what: 'the new row' });
  const row = `${todayTasks}:nth-child(${before + 1})`;
  await sendKeys(s, `${row} textarea`, text);
  await waitProperty(s, `${row} textarea`, 'value', text);
  await waitForStoreFile(file, (j) => contents(j).includes(text), { what: `"${text}" in tasks.json` });
}

for (const firstEndsFirst of [true, false]) {
  test(`two planners on one data folder keep every task, ${firstEndsFirst ? 'the first' : 'the second'} closed first`, async () => {
    const folders = makeFolders();
    const tasks = join(folders.appData, 'tasks.json');
    const first = await start({ folders });
    let second;
    try {
      // The second start reads the subjects the first one seeded, rather than seeding its own.
      await waitForStoreFile(join(folders.appData, 'subjects.json'), (j) => Object.keys(j).length === 12);
      second = await start({ folders });
      await addTask(first, 'premier, effacé dans le second', tasks);
      await addTask(first, 'premier, gardé', tasks);
      await addTask(second, 'second, gardé', tasks);
      // The second's save kept the first's tasks; the page sees them once it loads again.
      await waitForStoreFile(tasks, (j) => Object.keys(j).length === 3, { what: 'three tasks' });
      await second.refresh();
      await second.waitForApp();
      await waitFor(async () => (await findAll(second, todayTasks)).length === 3, {
        what: 'the first planner\'s tasks in the second window',
      });
      const index = await second.exec(`return [...document.querySelectorAll('${todayTasks}')]
        .findIndex((t) => t.querySelector('textarea').value === 'premier, effacé dans le second');`);
      assert.ok(index >= 0);
      await click(second, `${todayTasks}:nth-child(${index + 1}) .actions > .material-symbols`); // "delete"
      await waitForStoreFile(tasks, (j) => Object.keys(j).length === 2, { what: 'the deletion' });

      const order = firstEndsFirst ? [first, second] : [second, first];
      for (const s of order) {
        await s.closeWindow();
        assert.equal(await s.waitForExit({ timeoutMs: 60000 }), 0);
      }
      const kept = JSON.parse(readFileSync(tasks, 'utf8'));
      assert.deepEqual(contents(kept), ['premier, gardé', 'second, gardé']);
    } finally {
      if (second) {
        await second.closeWindow();
        await second.stop();
      }
      await first.closeWindow();
      await first.stop();
    }
  });
}

// Sets and saves `count` keys of its own through the page's bridge, one after the other.
const saveOwnKeys = (s, who, count) => s.execAsync(`
  const [who, count, done] = arguments;
  const bridge = window.__HOST_BRIDGE__;
  (async () => {
    const rid = await bridge.invoke('plugin:store|load', { path: 'tasks.json' });
    for (let i = 0; i < count; i += 1) {
      await bridge.invoke('plugin:store|set', { rid, key: who + '-' + i, value: { uuid: who + '-' + i } });
      await bridge.invoke('plugin:store|save', { rid });
    }
    done(true);
  })().catch((error) => done(String(error)));`, [who, count]);

test('two planners keep every key both saved after the lock file is deleted under them', async () => {
  const folders = makeFolders();
  const tasks = join(folders.appData, 'tasks.json');
  const lock = join(folders.appData, '.tasks.json.lock');
  const first = await start({ folders });
  let second;
  try {
    assert.equal(await saveOwnKeys(first, 'early', 1), true);
    assert.ok(existsSync(lock));
    rmSync(lock); // a clean-up of dot files, a sync tool
    second = await start({ folders });
    const results = await Promise.all([saveOwnKeys(first, 'first', 100), saveOwnKeys(second, 'second', 100)]);
    assert.deepEqual(results, [true, true]);
    for (const s of [first, second]) {
      await s.closeWindow();
      assert.equal(await s.waitForExit({ timeoutMs: 60000 }), 0);
    }
    const kept = new Set(Object.keys(JSON.parse(readFileSync(tasks, 'utf8'))));
    const expected = ['early-0'];
    for (let i = 0; i < 100; i += 1) expected.push(`first-${i}`, `second-${i}`);
    assert.deepEqual(expected.filter((k) => !kept.has(k)), [], 'keys missing from tasks.json');
  } finally {
    if (second) {
      await second.closeWindow();
      await second.stop();
    }
    await first.closeWindow();
    await first.stop();
  }
});

test('a planner whose peer keeps every lock opens, closes at once and keeps its edits beside the stores', async (t) => {
  const folders = makeFolders();
  const data = folders.appData;
  mkdirSync(data, { recursive: true });
  const peersTasks = '{\n  "peer": {\n    "uuid": "peer"\n  }\n}';
  writeFileSync(join(data, 'tasks.json'), peersTasks);
  const locks = ['settings', 'subjects', 'tasks'].map((n) => join(data, `.${n}.json.lock`));
  // A peer stopped in the middle of its saves: it holds all three locks and never lets go.
  const peer = spawn('flock', [locks[0], 'flock', locks[1], 'flock', locks[2], 'sleep', '600'], { stdio: 'ignore' });
  const held = (file) => spawnSync('flock', ['-n', file, 'true']).status !== 0;
  let s;
  try {
    await waitFor(() => existsSync(locks[2]) && held(locks[2]), { what: 'the peer to hold the locks' });
    const started = Date.now();
    s = await startWithConsole({ folders });
    await allowLongScripts(s);
    await s.waitForApp();
    const shown = Date.now() - started;
    await click(s, '.day.today .head .add');
    await sendKeys(s, `${todayTasks} textarea`, 'devoir gardé');
    await waitProperty(s, `${todayTasks} textarea`, 'value', 'devoir gardé');

    const closing = Date.now();
    await s.closeWindow();
    assert.equal(await s.waitForExit(), 0);
    const closed = Date.now() - closing;
    t.diagnostic(`window shown after ${shown} ms, process ended ${closed} ms after the close`);
    assert.ok(held(locks[2]), 'the planner ended while the peer still held its lock');

    assert.equal(readFileSync(join(data, 'tasks.json'), 'utf8'), peersTasks, 'tasks.json is the peer\'s to write');
    const copies = readdirSync(data).filter((n) => n.startsWith('tasks.json.unsaved-'));
    assert.equal(copies.length, 1, readdirSync(data).join(', '));
    const kept = JSON.parse(readFileSync(join(data, copies[0]), 'utf8'));
    assert.deepEqual(kept.peer, { uuid: 'peer' });
    assert.deepEqual(Object.values(kept).map((task) => task.content).filter(Boolean), ['devoir gardé']);
    assert.ok(s.consoleText().includes(`the unsaved changes are in ${join(data, copies[0])}`), s.consoleText());
    // The defaults it could not seed into subjects.json are kept the same way; the settings,
    // which it never changed, need nothing kept.
    assert.ok(readdirSync(data).some((n) => n.startsWith('subjects.json.unsaved-')));
    assert.ok(!readdirSync(data).some((n) => n.startsWith('settings.json.unsaved-')));
  } finally {
    peer.kill('SIGTERM');
    if (s) {
      await s.closeWindow();
      await s.stop();
    }
  }
});

test('texts with lone surrogates are kept as U+FFFD, in a task and in every kind of call', async () => {
  const s = await start();
  try {
    const tasks = join(s.folders.appData, 'tasks.json');
    await click(s, '.day.today .head .add');
    await waitForStoreFile(tasks, (j) => Object.keys(j).length === 1, { what: 'the new task' });
    // A text pasted with half of a pair, as the page's own JSON.stringify then writes it.
    await s.exec(`const area = document.querySelector('${todayTasks} textarea');
      area.value = 'devoir \\ud83d fini \\ude00 \\ud83d\\ude00';
      area.dispatchEvent(new Event('input'));`);
    await click(s, `${todayTasks} input[type=checkbox]`);
    const stored = await waitForStoreFile(tasks, (j) => Object.values(j)[0].done === true, {
      what: 'the ticked task with its text',
    });
    assert.equal(Object.values(stored.json)[0].content, `devoir ${FFFD} fini ${FFFD} \u{1f600}`);
    assert.ok(stored.raw.includes(`devoir ${FFFD} fini`), 'written as UTF-8');

    const calls = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      const bridge = window.__HOST_BRIDGE__;
      const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
      (async () => {
        let heard;
        const payload = new Promise((r) => { heard = r; });
        await bridge.listen('note', (e) => heard(e.payload));
        const emitted = await settle(bridge.invoke('plugin:event|emit', { event: 'note', payload: ['\\ud800'] }));
        const joined = await settle(bridge.invoke('plugin:path|join', { paths: ['a', '\\udbff'] }));
        const rid = await bridge.invoke('plugin:store|load', { path: 'tasks.json' });
        await bridge.invoke('plugin:store|set', { rid, key: 'k\\ud800', value: 1 });
        const got = await settle(bridge.invoke('plugin:store|get', { rid, key: 'k\\ufffd' }));
        await bridge.invoke('plugin:store|delete', { rid, key: 'k\\ud800' });
        done({ emitted, payload: await payload, joined, got });
      })();`);
    assert.deepEqual(calls, {
      emitted: { ok: null },
      payload: [FFFD],
      joined: { ok: `a/${FFFD}` },
      got: { ok: [1, true] },
    });
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('JSON nested a million deep is refused on the call and the host carries on', async () => {
  const s = await start();
  try {
    // A hostile page can reach below the bridge: its fetch sees the whole request. Each call's
    // marker is replaced by a million levels in the body that leaves the page.
    const results = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      const bridge = window.__HOST_BRIDGE__;
      const deep = '['.repeat(1000000) + ']'.repeat(1000000);
      const realFetch = window.fetch;
      window.fetch = (url, init) => realFetch(url, typeof init.body === 'string'
        ? { ...init, body: init.body.replace('"@DEEP@"', deep) } : init);
      const settle = (p) => p.then((ok) => ({ ok }), (error) => ({ error }));
      (async () => {
        const rid = await bridge.invoke('plugin:store|load', { path: 'tasks.json' });
        const argument = await settle(bridge.invoke('plugin:store|set', { rid, key: 'deep', value: '@DEEP@' }));
        const payload = await settle(bridge.invoke('plugin:event|emit', { event: 'e', payload: '@DEEP@' }));
        const body = await settle(bridge.invoke('plugin:fs|write_file', '@DEEP@',
          { headers: { path: 'attachments%2Fdeep.bin', options: '{"baseDir":14}' } }));
        window.fetch = realFetch;
        const after = await settle(bridge.invoke('greet', { name: 'encore' }));
        const kept = await settle(bridge.invoke('plugin:store|has', { rid, key: 'deep' }));
        done({ argument, payload, body, after, kept });
      })();`);
    const refused = { error: 'request body is nested deeper than 1024 levels' };
    assert.deepEqual(results, {
      argument: refused,
      payload: refused,
      body: refused,
      after: { ok: "Hello, encore! You've been greeted from C++!" },
      kept: { ok: false },
    });
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('without HOME the planner checks its data folder, starts and keeps its data there', async () => {
  const s = await start({ env: { HOME: undefined } });
  try {
    assert.equal(await s.exec('return document.querySelectorAll(".day").length > 0;'), true);
    const rid = await invoke(s, 'plugin:store|load', { path: 'tasks.json' });
    assert.deepEqual(await invoke(s, 'plugin:store|set', { rid: rid.ok, key: 'k', value: 'v' }), { ok: null });
    await s.closeWindow();
    assert.equal(await s.waitForExit(), 0);
    assert.equal(readFileSync(join(s.folders.appData, 'tasks.json'), 'utf8'), '{\n  "k": "v"\n}');
  } finally {
    await s.stop();
  }
});
