import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, settle, storeFiles, task } from './fakeBridge.js';
import Tasklist from '../src/components/Tasklist.vue';

const MESSAGE = " il n'y a aucune tâche active dans votre calendrier ";
// `npm test` runs this file in zones east and west of UTC too: a heading names the local day of
// its key's midnight UTC, which west of UTC is the day before the key. The headings of the keys
// 2025-12-31, 2026-01-14 and 2026-01-20:
const HEADINGS =
  new Date('2026-01-14T12:00:00Z').getTimezoneOffset() > 0
    ? ['mardi 30 décembre', 'mardi 13 janvier', 'lundi 19 janvier']
    : ['mercredi 31 décembre', 'mercredi 14 janvier', 'mardi 20 janvier'];

async function mountList(tasks) {
  installBridge(storeFiles({ 'tasks.json': tasks }));
  const pinia = createPinia();
  setActivePinia(pinia);
  const wrapper = mount(Tasklist, { global: { plugins: [pinia] } });
  await settle();
  return wrapper;
}

const groups = (wrapper) =>
  wrapper.findAll('.content > .day').map((day) => ({
    heading: day.find('.head h2').exists() ? day.get('.head h2').text() : null,
    today: day.classes('today'),
    tasks: day.findAll('.tasks > .Task textarea').map((t) => t.element.value),
  }));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-01-14T12:00:00Z'));
});

afterEach(() => vi.useRealTimers());

describe('Tasklist', () => {
  it.each([
    ['no task at all', {}],
    ['only done tasks', { a: task('a', { done: true }) }],
  ])('shows the message alone with %s', async (_, tasks) => {
    const wrapper = await mountList(tasks);
    expect(wrapper.get('.content').element.children).toHaveLength(1);
    expect(wrapper.get('.content > .alert').element.textContent).toBe(MESSAGE);
  });

  it('groups open tasks by day, oldest first, keeping map order; undated ones last', async () => {
    const wrapper = await mountList({
      a: task('a', { date: '2026-01-20', content: 'later' }),
      b: task('b', { date: '2026-01-14', content: 'today 1' }),
      c: task('c', { date: '2025-12-31', content: 'past' }),
      d: task('d', { date: '2026-01-14', content: 'done', done: true }),
      e: task('e', { date: 'garbage', content: 'broken' }),
      f: task('f', { date: '2026-01-14T20:00:00Z', content: 'today 2' }),
    });
    expect(wrapper.find('.alert').exists()).toBe(false);
    expect(groups(wrapper)).toEqual([
      { heading: HEADINGS[0], today: false, tasks: ['past'] },
      { heading: HEADINGS[1], today: true, tasks: ['today 1', 'today 2'] },
      { heading: HEADINGS[2], today: false, tasks: ['later'] },
      { heading: null, today: false, tasks: ['broken'] },
    ]);
  });

  it('drops a ticked task and its emptied group, down to the message', async () => {
    const wrapper = await mountList({
      a: task('a', { date: '2026-01-13', content: 'one' }),
      b: task('b', { date: '2026-01-14', content: 'two' }),
      c: task('c', { date: '2026-01-14', content: 'three' }),
    });
    await wrapper.findAll('input[type=checkbox]')[1].setValue(true);
    expect(groups(wrapper).map((g) => g.tasks)).toEqual([['one'], ['three']]);
    await wrapper.findAll('input[type=checkbox]')[0].setValue(true);
    expect(groups(wrapper).map((g) => g.tasks)).toEqual([['three']]);
    await wrapper.get('.actions > .material-symbols').trigger('click');
    expect(wrapper.get('.content > .alert').element.textContent).toBe(MESSAGE);
  });
});
