import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createPinia } from 'pinia';
import { createMemoryHistory, createRouter } from 'vue-router';
import { installBridge, installColorScheme, storeFiles } from './fakeBridge.js';
import { routes } from '../src/router.js';
import App from '../src/components/App.vue';

let bridge;

async function mountApp({ settings = {}, path = '/', prefersDark = false, answers = {} } = {}) {
  bridge = installBridge({ ...storeFiles({ 'settings.json': settings }), ...answers });
  installColorScheme(prefersDark);
  const router = createRouter({ history: createMemoryHistory(), routes });
  await router.push(path);
  const wrapper = mount(App, { global: { plugins: [createPinia(), router] } });
  await router.isReady();
  await flushPromises();
  return { wrapper, router };
}

const link = (wrapper, label) =>
  wrapper.findAll('nav a.page').find((a) => a.get('.label').text() === label);
const openDays = (wrapper) => wrapper.findAll('.Calendar .day:not(.closed)').length;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-01-14T12:00:00Z'));
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('App', () => {
  it('shows nothing until the Settings store is ready, then the frame', async () => {
    let answer;
    const { wrapper } = await mountApp({
      answers: { 'plugin:store|get': () => new Promise((resolve) => (answer = resolve)) },
    });
    expect(wrapper.find('header').exists()).toBe(false);
    expect(wrapper.text()).toBe('');
    answer([null, false]);
    await flushPromises();
    expect(wrapper.get('header > span.today').text()).toBe('mercredi 14 janvier');
    expect(
      wrapper.findAll('header > nav > a.page').map((a) => [
        a.attributes('href'),
        a.get('.iconAction > .material-symbols').text(),
        a.get('.iconAction > .label').text(),
      ]),
    ).toEqual([
      ['/Calendar', 'calendar_month', 'Calendrier'],
      ['/Tasks', 'lists', 'Tâches'],
      ['/Settings', 'settings', 'Paramétres'],
    ]);
    expect(wrapper.find('main .Calendar').exists()).toBe(true);
    expect(link(wrapper, 'Calendrier').classes()).toContain('router-link-active');
    expect(link(wrapper, 'Calendrier').attributes('aria-current')).toBe('page');
  });

  it.each([
    [{ darkColorScheme: true }, false, 'color-scheme-override-dark'],
    [{ darkColorScheme: 'yes' }, false, 'color-scheme-override-dark'],
    [{ darkColorScheme: false }, true, 'color-scheme-override-dark'],
    [{}, false, 'color-scheme-override-light'],
    [{ darkColorScheme: 0 }, false, 'color-scheme-override-light'],
  ])('settings %o with a dark system %o give %s', async (settings, prefersDark, expected) => {
    const { wrapper } = await mountApp({ settings, prefersDark });
    expect(wrapper.classes()).toEqual([expected]);
  });

  it('rebuilds a page on every change of path, not on a click of its own link', async () => {
    const { wrapper, router } = await mountApp({ path: '/Calendar' });
    await wrapper.findAll('.Calendar .day .head')[0].trigger('click');
    expect(openDays(wrapper)).toBe(2);
    await link(wrapper, 'Calendrier').trigger('click');
    await flushPromises();
    expect(openDays(wrapper)).toBe(2);

    await link(wrapper, 'Tâches').trigger('click');
    await flushPromises();
    expect(router.currentRoute.value.path).toBe('/Tasks');
    expect(wrapper.find('main .Tasklist').exists()).toBe(true);
    expect(link(wrapper, 'Tâches').classes()).toContain('router-link-active');
    await link(wrapper, 'Calendrier').trigger('click');
    await flushPromises();
    expect(openDays(wrapper)).toBe(1);
  });

  it('shows the frame with an empty main on a path without a route', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { wrapper } = await mountApp({ path: '/Nowhere' });
    expect(wrapper.find('header').exists()).toBe(true);
    expect(wrapper.get('main').element.children).toHaveLength(0);
  });
});
