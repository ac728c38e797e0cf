import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, installColorScheme, settle, storeFiles } from './fakeBridge.js';
import Settings from '../src/components/Settings.vue';
import { defaultSubjects } from '../src/stores/subjects.js';

let bridge;

function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function mountSettings({ subjects = {}, settings = {}, answers = {} } = {}) {
  bridge = installBridge({
    ...storeFiles({ 'settings.json': settings, 'subjects.json': subjects }),
    ...answers,
  });
  installColorScheme(false);
  const pinia = createPinia();
  setActivePinia(pinia);
  const wrapper = mount(Settings, { global: { plugins: [pinia] }, attachTo: document.body });
  await settle();
  return wrapper;
}

const blocks = (wrapper) => wrapper.findAll('.settings > .setting');
const data = (wrapper, index) => blocks(wrapper)[index].get('.head .data').text();
const rows = (wrapper) => blocks(wrapper)[0].findAll('.setting > div:not(.head)');
const layer = () => document.body.querySelector('body > .layer');

beforeEach(() => vi.spyOn(console, 'log').mockImplementation(() => {}));

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('Settings page', () => {
  it('shows its four blocks and the default subjects in table order on a first start', async () => {
    const wrapper = await mountSettings();
    expect(blocks(wrapper).map((b) => b.get('h2').text())).toEqual([
      'Mes matières',
      "Thème d'interface",
      "Version de l'application",
      'Mise à jour',
    ]);
    expect(
      rows(wrapper).map((row) => [
        row.get('input[type=color]').element.value,
        row.get('input[type=text]').element.value,
      ]),
    ).toEqual(defaultSubjects.map(({ color, name }) => [color, name]));
    expect(blocks(wrapper)[1].get('.data').classes()).toEqual(['switch-color-scheme', 'data']);
  });

  it.each([
    ['offered', () => ({ rid: 1, version: '0.2.0' }), '0.2.0'],
    ['up to date', () => null, 'à jour'],
    ['failing', () => Promise.reject('unreachable'), 'aucune'],
  ])('fills name, version and the %s update line one request after the other', async (_, check, line) => {
    const name = deferred();
    const version = deferred();
    const wrapper = await mountSettings({
      answers: {
        'plugin:updater|check': check,
        'plugin:app|name': () => name.promise,
        'plugin:app|version': () => version.promise,
      },
    });
    expect(data(wrapper, 2)).toBe('v');
    expect(blocks(wrapper)[2].get('.data').element.textContent).toBe(' v');
    expect(data(wrapper, 3)).toBe('n/a');
    expect(bridge.commands('plugin:app')).toEqual(['plugin:app|name']);
    name.resolve('velquist');
    await settle();
    expect(data(wrapper, 2)).toBe('velquist v');
    expect(data(wrapper, 3)).toBe('n/a');
    version.resolve('0.1.9');
    await settle();
    expect(data(wrapper, 2)).toBe('velquist v0.1.9');
    expect(data(wrapper, 3)).toBe(line);
    expect(bridge.callsOf('plugin:app|name')).toEqual([{}]);
  });

  it('keeps "n/a" and " v" for as long as the check runs', async () => {
    const wrapper = await mountSettings({
      answers: { 'plugin:updater|check': () => new Promise(() => {}) },
    });
    expect(blocks(wrapper)[2].get('.data').element.textContent).toBe(' v');
    expect(data(wrapper, 3)).toBe('n/a');
    expect(bridge.commands('plugin:app')).toEqual([]);
  });

  it.each([
    [undefined, 'false'],
    [true, 'true'],
    ['yes', 'yes'],
    [3, '3'],
    [{ a: [1] }, '{"a":[1]}'],
  ])('writes the colour-scheme setting %o as %s', async (value, text) => {
    const settings = value === undefined ? {} : { darkColorScheme: value };
    const wrapper = await mountSettings({ settings });
    expect(data(wrapper, 1)).toBe(text);
  });

  it('adds, edits and removes subjects through the store', async () => {
    const wrapper = await mountSettings({ subjects: { s1: { name: 'X', color: '#111111' } } });
    bridge.calls.length = 0;
    await blocks(wrapper)[0].get('.head .add').trigger('click');
    expect(rows(wrapper)).toHaveLength(2);
    const added = rows(wrapper)[1];
    expect(added.get('input[type=color]').element.value).toBe('#000000');
    expect(added.get('input[type=text]').element.value).toBe('');
    expect(added.get('input[type=text]').element.placeholder).toBe('name');

    const name = rows(wrapper)[0].get('input[type=text]');
    for (const text of ['L', 'La', 'Lat', 'Lati', 'Latin']) await name.setValue(text);
    await rows(wrapper)[0].get('input[type=color]').setValue('#024db4');
    await rows(wrapper)[0].findAll('.subject .material-symbols')[1].trigger('click');
    await settle();
    const calls = bridge.calls.map(({ cmd, args }) => [cmd.split('|')[1], args.key, args.value]);
    const newKey = calls[0][1];
    expect(calls).toEqual([
      ['set', newKey, {}],
      ...['L', 'La', 'Lat', 'Lati', 'Latin'].map((n) => ['set', 's1', { name: n, color: '#111111' }]),
      ['set', 's1', { name: 'Latin', color: '#024db4' }],
      ['delete', 's1', undefined],
    ]);
    expect(rows(wrapper)).toHaveLength(1);
  });
});

describe('colour picker', () => {
  async function openPicker() {
    const wrapper = await mountSettings({ subjects: { s1: { name: 'X', color: '#111111' } } });
    bridge.calls.length = 0;
    await rows(wrapper)[0].findAll('.subject .material-symbols')[0].trigger('click');
    return wrapper;
  }

  it('offers 24 colours in a layer at the end of the body', async () => {
    await openPicker();
    const buttons = [...layer().querySelectorAll('.content > button')];
    expect(document.body.lastElementChild).toBe(layer());
    expect(buttons).toHaveLength(24);
    expect(buttons[5].style.background).toBe('#024db4');
    expect(buttons.every((b) => b.textContent === '\u00a0')).toBe(true);
    expect(layer().querySelector('.content > .material-symbols.action').textContent).toBe('close');
  });

  it.each([
    ['a colour', () => layer().querySelectorAll('button')[5], { name: 'X', color: '#024db4' }],
    ['the close icon', () => layer().querySelector('.action'), null],
    ['the layer outside the panel', () => layer(), null],
  ])('closes on %s', async (_, target, stored) => {
    const wrapper = await openPicker();
    target().click();
    await settle();
    expect(layer()).toBe(null);
    expect(bridge.callsOf('plugin:store|set').map((s) => s.value)).toEqual(stored ? [stored] : []);
    if (stored) expect(rows(wrapper)[0].get('input[type=color]').element.value).toBe('#024db4');
  });

  it('stays open on a click inside the panel that hits no button', async () => {
    await openPicker();
    layer().querySelector('.content').click();
    await settle();
    expect(layer()).not.toBe(null);
    expect(bridge.calls).toEqual([]);
  });
});
