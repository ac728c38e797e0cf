import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, installColorScheme, settle, failure, task } from './fakeBridge.js';
import { useSettingsStore } from '../src/stores/settings.js';
import { useSubjectsStore, defaultSubjects } from '../src/stores/subjects.js';
import { useTasksStore } from '../src/stores/tasks.js';
import { invoke } from '../src/host/invoke.js';
import DateHelper from '../src/DateHelper.js';
import { computed } from 'vue';

let bridge;
let prefersDark;

beforeEach(() => {
  setActivePinia(createPinia());
  bridge = installBridge();
  prefersDark = false;
  installColorScheme(() => prefersDark);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const stored = (key, value) => ({
  'plugin:store|get': ({ key: asked }) => (asked === key ? [value, true] : [null, false]),
});

describe('invoke', () => {
  it('sends {} when no arguments are given and drops undefined members', async () => {
    await invoke('plugin:app|name');
    await invoke('plugin:store|set', { rid: 1, key: 'k', value: { a: 1, b: undefined } });
    expect(bridge.calls.map((c) => c.args)).toEqual([{}, { rid: 1, key: 'k', value: { a: 1 } }]);
  });

  it('rejects, never throws, when the bridge is missing', async () => {
    delete window.__HOST_BRIDGE__;
    await expect(invoke('plugin:app|name')).rejects.toThrow('bridge');
  });
});

describe('Settings store', () => {
  it.each([
    ['absent', undefined, false, false],
    ['absent, dark system', undefined, true, true],
    ['false', false, true, true],
    ['0', 0, true, true],
    ['""', '', false, false],
    ['"yes"', 'yes', false, 'yes'],
    ['true', true, false, true],
  ])('darkColorScheme stored %s', async (_, value, systemDark, expected) => {
    if (value !== undefined) Object.assign(bridge.answers, stored('darkColorScheme', value));
    prefersDark = systemDark;
    const settings = useSettingsStore();
    expect(settings.ready).toBe(false);
    expect(settings.darkColorScheme).toBe(null);
    await settle();
    expect(settings.ready).toBe(true);
    expect(settings.darkColorScheme).toBe(expected);
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'settings.json' }, options: {} },
      { cmd: 'plugin:store|get', args: { rid: 7, key: 'darkColorScheme' }, options: {} },
    ]);
  });

  it('never becomes ready when the load fails', async () => {
    bridge.answers['plugin:store|load'] = () => Promise.reject(failure('unknown path'));
    const settings = useSettingsStore();
    await settle();
    expect(settings.ready).toBe(false);
    expect(settings.darkColorScheme).toBe(null);
    expect(bridge.commands()).toEqual(['plugin:store|load']);
  });
});

describe('subjects store', () => {
  it('seeds an empty store with the twelve default subjects in table order', async () => {
    const subjects = useSubjectsStore();
    await settle();
    const sets = bridge.callsOf('plugin:store|set');
    expect(sets.map((s) => s.value)).toEqual(
      defaultSubjects.map(({ name, color }) => ({ name, color })),
    );
    expect(sets.map((s) => s.value.name)[0]).toBe('Histoire-géographie');
    expect([...subjects.subjects.keys()]).toEqual(sets.map((s) => s.key));
    expect(sets.every((s) => /^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$/.test(s.key))).toBe(true);
    expect(subjects.getByName('Divers').color).toBe('#000000');
  });

  it('takes stored entries in their order, and the first of two same-named subjects', async () => {
    bridge.answers['plugin:store|entries'] = () => [
      ['b', { name: 'Maths', color: '#111111' }],
      ['a', { name: 'Maths', color: '#222222', index: 3 }],
    ];
    const subjects = useSubjectsStore();
    await settle();
    expect([...subjects.subjects.keys()]).toEqual(['b', 'a']);
    expect(subjects.getByName('Maths').color).toBe('#111111');
    expect(subjects.getByName('maths')).toBeUndefined();
    expect(bridge.commands('plugin:store|set')).toEqual([]);
  });

  it('stores name, color and index only; add stores an empty object; remove deletes', async () => {
    bridge.answers['plugin:store|entries'] = () => [['a', { name: 'X', color: '#000000', index: 3 }]];
    const subjects = useSubjectsStore();
    await settle();
    subjects.edit('a', { name: 'Latin', color: '#024db4', index: 3, extra: 1 });
    subjects.add({});
    const added = [...subjects.subjects.keys()][1];
    subjects.remove('a');
    await settle();
    expect(bridge.calls.slice(2).map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:store|set', { rid: 7, key: 'a', value: { name: 'Latin', color: '#024db4', index: 3 } }],
      ['plugin:store|set', { rid: 7, key: added, value: {} }],
      ['plugin:store|delete', { rid: 7, key: 'a' }],
    ]);
    expect([...subjects.subjects.keys()]).toEqual([added]);
  });

  it('finds a subject by name after every edit, addition and removal', async () => {
    bridge.answers['plugin:store|entries'] = () => [
      ['a', { name: 'Maths', color: '#111111' }],
      ['b', { name: 'Maths', color: '#222222' }],
    ];
    const subjects = useSubjectsStore();
    await settle();
    const color = computed(() => subjects.getByName('Maths')?.color);
    expect(color.value).toBe('#111111');
    subjects.edit('a', { name: 'Latin', color: '#111111' });
    expect(color.value).toBe('#222222');
    expect(subjects.getByName('Latin').color).toBe('#111111');
    subjects.remove('b');
    expect(color.value).toBeUndefined();
    subjects.add({ name: 'Maths', color: '#333333' });
    expect(color.value).toBe('#333333');
    subjects.add({});
    expect(subjects.getByName(undefined)).toEqual({});
    expect(subjects.getByName(NaN)).toBeUndefined();
  });

  it('seeds nothing and sends nothing more when the load fails', async () => {
    bridge.answers['plugin:store|load'] = () => Promise.reject(failure('unknown path'));
    const subjects = useSubjectsStore();
    await settle();
    subjects.add({ name: 'Latin' });
    await settle();
    expect(subjects.subjects.size).toBe(1);
    expect(bridge.commands()).toEqual(['plugin:store|load']);
  });
});

describe('Tasks store', () => {
  async function loaded(entries = []) {
    bridge.answers['plugin:store|entries'] = () => entries;
    const tasks = useTasksStore();
    await settle();
    bridge.calls.length = 0;
    return tasks;
  }

  it('creates an unknown task dated today in UTC, then merges changes in place', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-12T23:30:00Z'));
    const tasks = await loaded();
    tasks.edit('t1', { content: 'a' });
    const record = tasks.tasks.get('t1');
    await settle();
    tasks.edit('t1', { done: true, extra: 'kept' });
    expect(tasks.tasks.get('t1')).toBe(record);
    await settle();
    expect(bridge.callsOf('plugin:store|set')).toEqual([
      { rid: 7, key: 't1', value: task('t1', { content: 'a' }) },
      { rid: 7, key: 't1', value: task('t1', { content: 'a', done: true, extra: 'kept' }) },
    ]);
  });

  it('creates nothing for a new task whose date cannot be read', async () => {
    const tasks = await loaded();
    expect(() => tasks.edit('t1', { date: 'garbage' })).toThrow(RangeError);
    await settle();
    expect(tasks.tasks.size).toBe(0);
    expect(bridge.calls).toEqual([]);
  });

  it('removes a task with two attachments: two sets without attachments, then the delete', async () => {
    const attachments = {
      a1: { uuid: 'a1', name: 'x.pdf', type: 'application/pdf' },
      a2: { uuid: 'a2', name: 'y.png', type: 'image/png' },
    };
    const tasks = await loaded([['t1', task('t1', { attachments })]]);
    tasks.remove('t1');
    expect(tasks.tasks.has('t1')).toBe(false);
    await settle();
    const storeCalls = bridge.calls.filter((c) => c.cmd.startsWith('plugin:store'));
    expect(storeCalls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:store|set', { rid: 7, key: 't1', value: task('t1') }],
      ['plugin:store|set', { rid: 7, key: 't1', value: task('t1') }],
      ['plugin:store|delete', { rid: 7, key: 't1' }],
    ]);
    expect(bridge.callsOf('plugin:fs|remove')).toEqual(
      ['a1', 'a2'].map((uuid) => ({
        path: `attachments/${uuid}`,
        options: { baseDir: 14, recursive: true },
      })),
    );
  });

  it('fails with a type error on an unknown task and changes nothing', async () => {
    const tasks = await loaded([['t1', task('t1')]]);
    expect(() => tasks.remove('nope')).toThrow(TypeError);
    expect(() => tasks.detach('nope', 'a1')).toThrow(TypeError);
    expect([...tasks.tasks.keys()]).toEqual(['t1']);
  });

  it('attaches a copy: joins, mkdir, the bytes with encoded headers, then the record', async () => {
    const tasks = await loaded([['t1', task('t1')]]);
    const file = new File(['%PDF'], 'rapport été 100%.pdf', { type: 'application/pdf' });
    await tasks.attach('t1', file);
    const [attachment] = Object.values(tasks.tasks.get('t1').attachments);
    expect(attachment).toEqual({ uuid: attachment.uuid, name: file.name, type: 'application/pdf' });
    const dir = `attachments/${attachment.uuid}`;
    expect(bridge.commands()).toEqual([
      'plugin:path|join',
      'plugin:path|join',
      'plugin:fs|mkdir',
      'plugin:fs|write_file',
      'plugin:store|set',
    ]);
    expect(bridge.calls[0].args).toEqual({ paths: ['attachments', attachment.uuid] });
    expect(bridge.calls[1].args).toEqual({ paths: [dir, file.name] });
    expect(bridge.calls[2].args).toEqual({ path: dir, options: { baseDir: 14, recursive: true } });
    const write = bridge.calls[3];
    expect(write.args).toBeInstanceOf(Uint8Array);
    expect(new TextDecoder().decode(write.args)).toBe('%PDF');
    expect(write.options).toEqual({
      headers: {
        path: encodeURIComponent(`${dir}/${file.name}`),
        options: '{"baseDir":14}',
      },
    });
    expect(write.options.headers.path).toContain('%20%C3%A9t%C3%A9%20100%25');
    expect(bridge.calls[4].args.value.attachments).toEqual({ [attachment.uuid]: attachment });
  });

  it('adds no record and removes the partial copy when writing it fails', async () => {
    const error = failure('failed to write bytes to file');
    bridge.answers['plugin:fs|write_file'] = () => Promise.reject(error);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const tasks = await loaded([['t1', task('t1')]]);
    await expect(tasks.attach('t1', new File(['x'], 'a.txt'))).rejects.toBe(error);
    await settle();
    expect(tasks.tasks.get('t1').attachments).toEqual({});
    expect(consoleError).toHaveBeenCalledWith(error);
    const [join] = bridge.callsOf('plugin:path|join');
    expect(bridge.callsOf('plugin:fs|remove')).toEqual([
      { path: join.paths.join('/'), options: { baseDir: 14, recursive: true } },
    ]);
    expect(bridge.commands('plugin:store')).toEqual([]);
  });

  it('lists tasks by the UTC day of their date in task order, the unreadable ones apart', async () => {
    const tasks = await loaded([
      ['a', task('a', { date: '2026-01-13' })],
      ['b', task('b', { date: '2026-01-12T23:30:00-01:00' })],
      ['c', task('c', { date: 'garbage' })],
      ['d', task('d', { date: '2026-01-12' })],
      ['e', task('e', { date: '' })],
      ['f', task('f', { date: '2026-02-30' })],
      ['g', task('g', { date: 42 })],
    ]);
    const keys = (list) => list.map((t) => t.uuid);
    const days = () => [...tasks.byDay.days].map(([key, list]) => [key, keys(list)]);
    expect(days()).toEqual([
      ['2026-01-13', ['a', 'b']],
      ['2026-01-12', ['d']],
      [new DateHelper('2026-02-30').toInputDateUTC(), ['f']],
    ]);
    expect(keys(tasks.byDay.undated)).toEqual(['c', 'e', 'g']);
    expect(tasks.byDay.days.get('2026-01-12')[0]).toBe(tasks.tasks.get('d'));

    // the date moved in place, a task added, one removed: the lists follow
    tasks.edit('a', { date: '2026-01-12' });
    tasks.add({ date: '2026-01-13' });
    tasks.remove('d');
    expect(days().slice(0, 2)).toEqual([
      ['2026-01-12', ['a']],
      ['2026-01-13', ['b', [...tasks.tasks.keys()].at(-1)]],
    ]);
  });

  it('keeps a day range by instants and leaves out dates that read as no day', async () => {
    const tasks = await loaded([
      ['in', task('in')],
      ['next', task('next', { date: '2026-01-19' })],
      ['empty', task('empty', { date: '' })],
      ['null', task('null', { date: null })],
      ['bad', task('bad', { date: 'garbage' })],
      ['last', task('last', { date: '2026-01-18' })],
    ]);
    const week = tasks.getByRangeDates(
      new Date('2026-01-12T00:00:00Z'),
      new Date('2026-01-19T00:00:00Z'),
    );
    expect([...week.keys()]).toEqual(['in', 'last']);
    expect(week.get('in')).toBe(tasks.tasks.get('in'));
  });
});
