import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, settle, storeFiles, task } from './fakeBridge.js';
import Calendar from '../src/components/Calendar.vue';
import Tasklist from '../src/components/Tasklist.vue';
import Settings from '../src/components/Settings.vue';
import { useTasksStore } from '../src/stores/tasks.js';
import { useSubjectsStore } from '../src/stores/subjects.js';

// What only a damaged or hand-edited store file holds in place of a task, a subject, an
// attachment or a task's whole attachment map.
const DAMAGED = [
  ['null', null],
  ['a number', 5],
  ['a text', 'texte'],
  ['a list', [1, { uuid: 'a1', name: 'liste.pdf' }]],
];

const TODAY = '2026-01-14';
const attachment = (uuid, name) => ({ uuid, name, type: 'application/pdf' });

// The damaged value once in each of the three maps, beside whole records.
const files = (bad) => ({
  'tasks.json': {
    bad,
    good: task('good', {
      date: TODAY,
      content: 'Réviser',
      subject: 'Maths',
      attachments: { a0: bad, a1: attachment('a1', 'fiche.pdf') },
    }),
    bare: task('bare', { date: TODAY, content: 'Lire', attachments: bad }),
  },
  'subjects.json': { bad, s1: { name: 'Maths', color: '#111111' } },
});

let bridge;
let complaints;

async function mountView(component, stored) {
  bridge = installBridge(storeFiles(stored));
  const pinia = createPinia();
  setActivePinia(pinia);
  const wrapper = mount(component, { global: { plugins: [pinia] }, attachTo: document.body });
  await settle();
  return wrapper;
}

async function loadStores(stored) {
  bridge = installBridge(storeFiles(stored));
  setActivePinia(createPinia());
  const stores = { tasks: useTasksStore(), subjects: useSubjectsStore() };
  await settle();
  bridge.calls.length = 0;
  return stores;
}

// Each shown task row: its text, its attachments' names, its subject colour and choices.
const rows = (wrapper, css) =>
  wrapper.findAll(css).map((row) => ({
    content: row.get('textarea').element.value,
    attachments: row.findAll('.attachment > span:last-child').map((name) => name.text()),
    color: row.element.style.getPropertyValue('--subjectColor'),
    options: row.findAll('option').map((option) => option.text()),
  }));
const shownTasks = [
  { content: 'Réviser', attachments: ['fiche.pdf'], color: '#111111', options: ['Maths'] },
  { content: 'Lire', attachments: [], color: '', options: ['Maths'] },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(`${TODAY}T12:00:00Z`));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  complaints = [vi.spyOn(console, 'warn'), vi.spyOn(console, 'error')];
});

afterEach(() => {
  // Vue reports a failed render on the console: every view must have drawn without one.
  for (const spy of complaints) expect(spy).not.toHaveBeenCalled();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe.each(DAMAGED)('with %s in place of a task, a subject and an attachment', (_, bad) => {
  it('the calendar, the list and the settings page show every whole record', async () => {
    const calendar = await mountView(Calendar, files(bad));
    expect(rows(calendar, '.day.today .tasks > .Task')).toEqual(shownTasks);
    expect(calendar.findAll('.day.closed .tasks > .Task')).toHaveLength(0);

    const list = await mountView(Tasklist, files(bad));
    expect(list.find('.alert').exists()).toBe(false);
    expect(rows(list, '.day .tasks > .Task')).toEqual(shownTasks);

    const settings = await mountView(Settings, files(bad));
    const subjectRows = settings.findAll('.setting:first-child .subject');
    expect(subjectRows.map((row) => row.get('input[type=text]').element.value)).toEqual(['Maths']);
    // Nothing was seeded, nothing written back.
    expect(bridge.commands('plugin:store|set')).toEqual([]);
  });

  it('the store operations step over it and keep it as it was read', async () => {
    const { tasks, subjects } = await loadStores(files(bad));
    expect([...tasks.byDay.days.get(TODAY)].map((t) => t.uuid)).toEqual(['good', 'bare']);
    const week = tasks.getByRangeDates(new Date('2026-01-12'), new Date('2026-01-19'));
    expect([...week.keys()]).toEqual(['good', 'bare']);
    expect(subjects.getByName('Maths').color).toBe('#111111');
    expect(subjects.records.map(([id]) => id)).toEqual(['s1']);

    expect(() => tasks.remove('bad')).toThrow(TypeError);
    expect(() => tasks.detach('bad', 'a1')).toThrow(TypeError);
    await expect(tasks.attach('bad', new File(['x'], 'x.txt'))).rejects.toThrow(TypeError);

    // An edit writes back the damaged attachment of its task as it was read.
    tasks.edit('good', { ...tasks.tasks.get('good'), content: 'Réviser encore' });
    await settle();
    expect(bridge.callsOf('plugin:store|set').at(-1).value.attachments).toEqual({
      a0: bad,
      a1: attachment('a1', 'fiche.pdf'),
    });

    // A damaged attachment is dropped with its task, and only a whole one names a copy to remove.
    bridge.calls.length = 0;
    tasks.remove('good');
    await settle();
    const sentTo = (prefix) =>
      bridge.calls
        .filter((call) => call.cmd.startsWith(prefix))
        .map(({ cmd, args }) => [cmd.split('|')[1], args.key ?? args.path]);
    expect(sentTo('plugin:store')).toEqual([
      ['set', 'good'],
      ['set', 'good'],
      ['delete', 'good'],
    ]);
    const sent = bridge.callsOf('plugin:store|set');
    expect(sent.map((set) => set.value.attachments)).toEqual([{}, {}]);
    expect(sentTo('plugin:fs')).toEqual([['remove', 'attachments/a1']]);

    // A task whose attachment map is damaged can be deleted, and takes a new attachment.
    bridge.calls.length = 0;
    tasks.remove('bare');
    await settle();
    expect(sentTo('plugin:')).toEqual([['delete', 'bare']]);
    tasks.edit('bare', { date: TODAY, attachments: bad });
    await tasks.attach('bare', new File(['%PDF'], 'cours.pdf', { type: 'application/pdf' }));
    expect(Object.values(tasks.tasks.get('bare').attachments).map((a) => a.name)).toEqual([
      'cours.pdf',
    ]);

    // The store keeps what it cannot read, so that the host writes it back unchanged.
    expect([...tasks.tasks.keys()]).toEqual(['bad', 'bare']);
    expect(tasks.tasks.get('bad')).toEqual(bad);
    expect(subjects.subjects.get('bad')).toEqual(bad);
  });

  it('a subjects file that holds nothing else is kept, not seeded', async () => {
    const settings = await mountView(Settings, { 'subjects.json': { bad } });
    expect(settings.findAll('.subject')).toHaveLength(0);
    expect(bridge.commands('plugin:store|set')).toEqual([]);
  });
});

describe('an attachment whose identifier names no folder of its own', () => {
  it.each([[''], ['.'], ['..'], ['../..'], ['a/b'], ['..\\..'], ['C:'], [5], [null]])(
    'uuid %o: detaching it removes no folder, only the record',
    async (id) => {
      const record = { uuid: id, name: 'x.pdf', type: 'application/pdf' };
      const { tasks } = await loadStores({
        'tasks.json': { t: task('t', { attachments: { x: record, y: attachment('y', 'y.pdf') } }) },
      });
      tasks.detach('t', 'x');
      tasks.detach('t', 'y');
      await settle();
      const removed = bridge.callsOf('plugin:fs|remove').map((call) => call.path);
      expect(removed).toEqual(['attachments/y']);
      expect(tasks.tasks.get('t').attachments).toEqual({});
    },
  );
});
