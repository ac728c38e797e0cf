import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, settle, storeFiles, task } from './fakeBridge.js';
import Calendar from '../src/components/Calendar.vue';
import Task from '../src/components/Task.vue';
import { useTasksStore } from '../src/stores/tasks.js';

// Wednesday 14 January 2026, noon UTC. `npm test` runs this file in zones east and west of UTC
// too. At UTC and east of it the week's keys run Monday 12 to Sunday 18 January; west of it
// they run Tuesday 13 to Monday 19, each headed by the day before it (the local day of its
// midnight UTC), so the headings read the same in every zone and today's key sits one column
// to the left.
const NOW = new Date('2026-01-14T12:00:00Z');
const FIRST = NOW.getTimezoneOffset() > 0 ? 13 : 12;
// The key `n` days after the first of the shown week.
const key = (n) => `2026-01-${String(FIRST + n).padStart(2, '0')}`;
const TODAY = 14 - FIRST;
const HEADINGS = [
  'lundi 12 janvier',
  'mardi 13 janvier',
  'mercredi 14 janvier',
  'jeudi 15 janvier',
  'vendredi 16 janvier',
  'samedi 17 janvier',
  'dimanche 18 janvier',
];

let bridge;

async function mountCalendar(tasks = {}) {
  bridge = installBridge(
    storeFiles({
      'tasks.json': tasks,
      'subjects.json': {
        s1: { name: 'Maths', color: '#111111' },
        s2: { name: 'Latin', color: '#333333' },
      },
    }),
  );
  const pinia = createPinia();
  setActivePinia(pinia);
  const wrapper = mount(Calendar, { global: { plugins: [pinia] } });
  await settle();
  return wrapper;
}

const days = (wrapper) => wrapper.findAll('.content > .day');
const openKeys = (wrapper) =>
  days(wrapper)
    .filter((day) => !day.classes('closed'))
    .map((day) => day.get('h2').text());
const headings = (wrapper) => days(wrapper).map((day) => day.get('h2').text());
const icon = (wrapper, name) =>
  wrapper.findAll('.changeDate .material-symbols').find((i) => i.text() === name);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});

afterEach(() => vi.useRealTimers());

describe('Calendar', () => {
  it('opens on the current week with only today open and marked', async () => {
    const wrapper = await mountCalendar();
    expect(headings(wrapper)).toEqual(HEADINGS);
    expect(days(wrapper).map((day) => day.classes())).toEqual(
      HEADINGS.map((_, i) => ['day', i === TODAY ? 'today' : 'closed']),
    );
    expect(wrapper.findAll('.changeDate .material-symbols').map((i) => i.text())).toEqual([
      'arrow_back_2',
      'my_location',
      'play_arrow',
    ]);
    expect(icon(wrapper, 'my_location').classes()).toContain('today');
  });

  it('toggles a day by its head and keeps open days across week moves', async () => {
    const wrapper = await mountCalendar();
    await days(wrapper)[0].get('.head').trigger('click');
    await days(wrapper)[TODAY].get('.head').trigger('click');
    await days(wrapper)[TODAY].get('.head').trigger('click');
    expect(openKeys(wrapper)).toEqual(['lundi 12 janvier', HEADINGS[TODAY]]);

    await icon(wrapper, 'play_arrow').trigger('click');
    expect(headings(wrapper)[0]).toBe('lundi 19 janvier');
    expect(openKeys(wrapper)).toEqual([]);
    await days(wrapper)[1].get('.tasks').trigger('click');
    await days(wrapper)[1].get('.tasks').trigger('click');
    expect(openKeys(wrapper)).toEqual(['mardi 20 janvier']);

    await icon(wrapper, 'arrow_back_2').trigger('click');
    await icon(wrapper, 'arrow_back_2').trigger('click');
    expect(headings(wrapper)[0]).toBe('lundi 5 janvier');
    await icon(wrapper, 'my_location').trigger('click');
    expect(headings(wrapper)[0]).toBe('lundi 12 janvier');
    expect(openKeys(wrapper)).toEqual(['lundi 12 janvier', HEADINGS[TODAY]]);
  });

  it.each([
    ['a closed day', 0],
    ['an open day', TODAY],
  ])('"add_box" on %s adds a task last and opens the day without toggling', async (_, index) => {
    const wrapper = await mountCalendar({
      old: task('old', { date: key(0) }),
      today: task('today', { date: '2026-01-14' }),
    });
    await days(wrapper)[index].get('.head .add').trigger('click');
    await settle();
    const day = days(wrapper)[index];
    expect(day.classes()).not.toContain('closed');
    const editors = day.findAllComponents(Task);
    expect(editors).toHaveLength(2);
    expect(editors[1].props('task')).toMatchObject({ date: key(index), content: '', subject: '' });
    const [set] = bridge.callsOf('plugin:store|set');
    expect(set.value).toEqual(task(set.key, { date: key(index) }));
  });

  it('draws closed days as chips in task order: grey when done or without a subject', async () => {
    const wrapper = await mountCalendar({
      a: task('a', { subject: 'Maths', date: key(0) }),
      b: task('b', { subject: 'Maths', done: true, date: key(0) }),
      c: task('c', { subject: 'Gone', date: key(0) }),
      d: task('d', { subject: 'Latin', date: `${key(0)}T18:00:00Z` }),
      e: task('e', { date: key(7) }),
      f: task('f', { date: `${key(-1)}T23:59:59Z` }),
      g: task('g', { date: 'garbage' }),
      h: task('h', { date: '' }),
    });
    const chips = days(wrapper)[0].findAll('.tasks > .Task');
    expect(chips.map((chip) => chip.element.style.getPropertyValue('--subjectColor'))).toEqual([
      '#111111',
      'grey',
      '',
      '#333333',
    ]);
    expect(chips.every((chip) => chip.element.children.length === 0)).toBe(true);
    expect(days(wrapper).slice(1).flatMap((day) => day.findAll('.Task'))).toHaveLength(0);
  });

  it('never closes a day on clicks inside its editors, and wires their events to the store', async () => {
    const wrapper = await mountCalendar({ t: task('t', { date: '2026-01-14' }) });
    const day = () => days(wrapper)[TODAY];
    await day().get('input[type=checkbox]').setValue(true);
    await day().get('textarea').trigger('click');
    expect(day().classes()).not.toContain('closed');
    await settle();
    expect(bridge.callsOf('plugin:store|set')).toEqual([
      { rid: 1, key: 't', value: task('t', { date: '2026-01-14', done: true }) },
    ]);
    await day().get('.actions > .material-symbols').trigger('click');
    await settle();
    expect(bridge.commands('plugin:store|delete')).toHaveLength(1);
    expect(day().findAll('.Task')).toHaveLength(0);
  });

  it('moves a task to its new day when its date changes, and out of the week', async () => {
    const wrapper = await mountCalendar({
      a: task('a', { date: key(0), subject: 'Maths' }),
      b: task('b', { date: key(0), subject: 'Latin' }),
    });
    const chips = () => days(wrapper).map((day) => day.findAll('.tasks > .Task').length);
    expect(chips()).toEqual([2, 0, 0, 0, 0, 0, 0]);
    const tasks = useTasksStore();
    tasks.edit('a', { date: key(3) });
    await settle();
    expect(chips()).toEqual([1, 0, 0, 1, 0, 0, 0]);
    tasks.edit('b', { date: key(7) });
    await settle();
    expect(chips()).toEqual([0, 0, 0, 1, 0, 0, 0]);
    await icon(wrapper, 'play_arrow').trigger('click');
    expect(chips()).toEqual([1, 0, 0, 0, 0, 0, 0]);
  });
});
