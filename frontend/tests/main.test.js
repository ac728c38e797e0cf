import { expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import { installBridge, installColorScheme, storeFiles } from './fakeBridge.js';

it('runs the update at launch before anything else, then mounts at "/Calendar" in place of "/"', async () => {
  window.history.replaceState(null, '', '/');
  document.body.innerHTML = '<div id="app"></div>';
  installColorScheme(false);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  let answerCheck;
  const bridge = installBridge({
    ...storeFiles({ 'settings.json': {} }),
    'plugin:updater|check': () => new Promise((resolve) => (answerCheck = resolve)),
  });
  const historyLength = window.history.length;
  const push = vi.spyOn(window.history, 'pushState');

  const entry = import('../src/main.js');
  // The first import transforms the whole front end, which takes a while.
  await vi.waitFor(() => expect(bridge.commands()).toEqual(['plugin:updater|check']), {
    timeout: 20000,
  });
  await flushPromises();
  expect(bridge.commands()).toEqual(['plugin:updater|check']);
  expect(document.querySelector('#app').innerHTML).toBe('');

  answerCheck(null);
  await entry;
  await flushPromises();
  expect(bridge.commands().slice(0, 3)).toEqual([
    'plugin:updater|check',
    'plugin:store|load',
    'plugin:store|get',
  ]);
  expect(window.location.pathname).toBe('/Calendar');
  expect(push).not.toHaveBeenCalled();
  expect(window.history.length).toBe(historyLength);
  expect(document.querySelector('#app header nav a.router-link-active').getAttribute('href')).toBe(
    '/Calendar',
  );
  expect(document.querySelector('#app main .Calendar')).not.toBe(null);
}, 60000);
