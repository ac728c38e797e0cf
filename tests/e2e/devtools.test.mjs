// Ctrl+Shift+I opens the web view's developer tools and pressing it again closes them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startPlanner, waitFor } from './lib/driver.mjs';

const ctrlShiftI = {
  actions: [{
    type: 'key',
    id: 'keyboard',
    actions: [
      { type: 'keyDown', value: '\uE009' },
      { type: 'keyDown', value: '\uE008' },
      { type: 'keyDown', value: 'I' },
      { type: 'keyUp', value: 'I' },
      { type: 'keyUp', value: '\uE008' },
      { type: 'keyUp', value: '\uE009' },
    ],
  }],
};

test('Ctrl+Shift+I toggles the developer tools', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    const height = () => s.exec('return window.innerHeight;');
    const full = await height();
    await s.command('POST', '/actions', ctrlShiftI);
    // The tools open docked in the window, so the page gets less room.
    const docked = await waitFor(async () => { const h = await height(); return h < full && h; },
      { what: 'the developer tools to open' });
    assert.ok(docked < full);
    await s.screenshot('devtools-open');
    await s.command('POST', '/actions', ctrlShiftI);
    await waitFor(async () => (await height()) === full, { what: 'the developer tools to close' });
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});
