// The page's calls reach the host through the bridge scheme and come back to the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startPlanner } from './lib/driver.mjs';

test('bridge transport: JSON calls, a 32 MiB raw body and an ACL refusal are answered', async () => {
  const s = await startPlanner();
  try {
    await s.waitForApp();
    const result = await s.execAsync(`
      const done = arguments[arguments.length - 1];
      const bridge = window.__HOST_BRIDGE__;
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: String(e) }));
      (async () => {
        const greet = await settle(bridge.invoke('greet', { name: 'Zoé' }));
        const big = new Uint8Array(32 * 1024 * 1024);
        big[big.length - 1] = 7;
        const bytes = await settle(bridge.invoke('greet', big));
        const refused = await settle(bridge.invoke('plugin:shell|execute', { program: 'sh' }));
        done({ greet, bytes, refused });
      })();`);
    assert.ok(typeof result.greet.ok === 'string' && result.greet.ok.includes('Zoé'),
      JSON.stringify(result.greet));
    // The raw body reached the handler as bytes, which it refuses with its own text; a body that
    // failed on the way, or came as JSON, would get another answer.
    assert.equal(result.bytes.err, 'invalid args `name` for command `greet`: command greet ' +
      'expected a value for key name but the IPC call used a bytes payload');
    assert.equal(result.refused.err, 'Command plugin:shell|execute not allowed by ACL');
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});
