// The planner's window as a person sees it: start, page, reload at a route, close.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { startPlanner } from './lib/driver.mjs';

test('the window opens the embedded page at the origin root and draws its icons', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    assert.equal(await s.title(), 'Velquist');
    const url = await s.url();
    assert.ok(url.startsWith('app://localhost/'), url);
    // The icon font is a ligature font: drawn means loaded and used by the header's icons.
    const fontLoaded = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      document.fonts.ready.then(() => done([...document.fonts].some(
        (f) => f.family.includes('Material Symbols') && f.status === 'loaded')));`);
    assert.equal(fontLoaded, true);
    // A secure context: the front end's identifiers come from crypto.randomUUID.
    assert.match(await s.exec('return window.isSecureContext && crypto.randomUUID();'),
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    await s.screenshot('startup');
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('a reload at a route address shows the page again', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    await s.navigate('app://localhost/Settings');
    await s.waitForApp('the settings route');
    await s.refresh();
    await s.waitForApp('the page after the reload');
    assert.equal(await s.url(), 'app://localhost/Settings');
    assert.equal(await s.title(), 'Velquist');
    await s.screenshot('reload-settings');
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('closing the window ends the planner with code 0 after writing the stores it opened', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    await s.closeWindow();
    assert.equal(await s.waitForExit(), 0);
    const settings = join(s.folders.appData, 'settings.json');
    assert.ok(existsSync(settings), 'settings.json written at exit');
    assert.equal(typeof JSON.parse(readFileSync(settings, 'utf8')), 'object');
    assert.ok(existsSync(s.folders.appLocalData), 'the web view kept its profile in local data');
  } finally {
    await s.stop();
  }
});

test('a second planner on the same data starts normally beside the first', async () => {
  const first = await startPlanner();
  let second;
  try {
    await first.waitForApp();
    second = await startPlanner({ folders: first.folders });
    await second.waitForApp('the second planner to render');
    assert.equal(await second.title(), 'Velquist');
  } finally {
    if (second) {
      await second.closeWindow();
      await second.stop();
    }
    await first.closeWindow();
    await first.stop();
  }
});
