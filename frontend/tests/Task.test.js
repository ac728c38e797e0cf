import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { installBridge, settle, task } from './fakeBridge.js';
import Task from '../src/components/Task.vue';

let bridge;
let pinia;

// Every ResizeObserver the page makes; notify() stands for the web view's notice after a layout,
// which names elements on the page (rows of earlier tests are left in the observer, off it).
const observers = [];
class FakeResizeObserver {
  constructor(callback) {
    this.callback = callback;
    this.targets = new Set();
    observers.push(this);
  }
  observe(target) {
    this.targets.add(target);
  }
  unobserve(target) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
  }
  notify() {
    const shown = [...this.targets].filter((target) => target.isConnected);
    this.callback(shown.map((target) => ({ target })), this);
  }
}

const subjectEntries = [
  ['s1', { name: 'Maths', color: '#111111' }],
  ['s2', { name: 'Maths', color: '#222222' }],
  ['s3', { name: 'Latin', color: '#333333' }],
];

const record = (members = {}) => task('t1', members);

async function mountTask(task, { loadSubjects = true } = {}) {
  const wrapper = mount(Task, {
    props: { uuid: task.uuid, task },
    global: { plugins: [pinia] },
    attachTo: document.body,
  });
  if (loadSubjects) await settle();
  return wrapper;
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  bridge = installBridge({ 'plugin:store|entries': () => subjectEntries });
  pinia = createPinia();
  setActivePinia(pinia);
});

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const subjectColor = (wrapper) => wrapper.element.style.getPropertyValue('--subjectColor');

describe('Task', () => {
  it('shows a new task with a blank required select and an empty required text area', async () => {
    const wrapper = await mountTask(record());
    const select = wrapper.get('select').element;
    const textarea = wrapper.get('.section textarea').element;
    expect(wrapper.classes()).toEqual(['Task']);
    expect(select.required).toBe(true);
    expect(select.selectedIndex).toBe(-1);
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ['Maths', 'Maths'],
      ['Maths', 'Maths'],
      ['Latin', 'Latin'],
    ]);
    expect(textarea.required).toBe(true);
    expect(textarea.placeholder).toBe('Écrire ici\u2026');
    expect(textarea.value).toBe('');
    expect(subjectColor(wrapper)).toBe('');
    expect(wrapper.get('input[type=checkbox]').element.checked).toBe(false);
    expect(wrapper.get('.actions label input[type=file]').element.multiple).toBe(true);
  });

  it('selects the first of two same-named subjects and takes its colour', async () => {
    const wrapper = await mountTask(record({ subject: 'Maths' }));
    expect(wrapper.get('select').element.selectedIndex).toBe(0);
    expect(subjectColor(wrapper)).toBe('#111111');
  });

  it('selects the subject once the subjects arrive, without an edit', async () => {
    const wrapper = await mountTask(record({ subject: 'Latin' }), { loadSubjects: false });
    expect(wrapper.findAll('option')).toHaveLength(0);
    await settle();
    expect(wrapper.get('select').element.selectedIndex).toBe(2);
    expect(wrapper.emitted('edit')).toBeUndefined();
  });

  it('emits a copy of the whole record per change, with one member replaced', async () => {
    const given = record({ content: '', extra: 'kept' });
    const wrapper = await mountTask(given);
    await wrapper.get('input[type=checkbox]').setValue(true);
    await wrapper.get('select').setValue('Latin');
    for (const text of ['a', 'ab', 'abc']) await wrapper.get('textarea').setValue(text);
    const edits = wrapper.emitted('edit').map(([copy]) => copy);
    expect(edits).toEqual([
      { ...given, done: true },
      { ...given, subject: 'Latin' },
      { ...given, content: 'a' },
      { ...given, content: 'ab' },
      { ...given, content: 'abc' },
    ]);
    expect(edits[0]).not.toBe(given);
    expect(given.done).toBe(false);
  });

  it('emits nothing while a composition is under way, once at its end', async () => {
    const wrapper = await mountTask(record());
    const textarea = wrapper.get('textarea');
    await textarea.trigger('compositionstart');
    textarea.element.value = 'é';
    await textarea.trigger('input');
    expect(wrapper.emitted('edit')).toBeUndefined();
    await textarea.trigger('compositionend');
    expect(wrapper.emitted('edit').map(([copy]) => copy.content)).toEqual(['é']);
  });

  it('emits one attach per chosen file in order, then empties the input', async () => {
    const wrapper = await mountTask(record());
    const input = wrapper.get('input[type=file]');
    const files = ['a.pdf', 'b.png', 'c.txt'].map((name) => new File(['x'], name));
    Object.defineProperty(input.element, 'files', { value: files, configurable: true });
    await input.trigger('change');
    expect(wrapper.emitted('attach').map(([file]) => file)).toEqual(files);
    expect(input.element.value).toBe('');
  });

  it('lists attachments, detaches, removes and opens a copy by its path', async () => {
    const attachments = {
      a1: { uuid: 'a1', name: 'x.pdf', type: 'application/pdf' },
      a2: { uuid: 'a2', name: 'y.png', type: 'image/png' },
    };
    const wrapper = await mountTask(record({ attachments }));
    const rows = wrapper.findAll('.attachments .attachment');
    expect(rows.map((row) => row.get('span:not(.material-symbols)').text())).toEqual([
      'x.pdf',
      'y.png',
    ]);
    await rows[1].get('.material-symbols').trigger('click');
    expect(wrapper.emitted('detach')).toEqual([['a2']]);
    await wrapper.get('.actions > .material-symbols').trigger('click');
    expect(wrapper.emitted('remove')).toEqual([[]]);

    bridge.calls.length = 0;
    await rows[0].get('span:not(.material-symbols)').trigger('click');
    await settle();
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:path|resolve_directory', { directory: 14 }],
      ['plugin:path|join', { paths: ['/data/org.brondaxe.velquist', 'attachments', 'a1', 'x.pdf'] }],
      ['plugin:opener|open_path', { path: '/data/org.brondaxe.velquist/attachments/a1/x.pdf' }],
    ]);
  });

  it.each([
    [false, '23px'],
    [true, ''],
  ])('grows the text area by script only without field-sizing (supported: %o)', async (supported, height) => {
    vi.stubGlobal('CSS', { supports: () => supported });
    Object.defineProperty(HTMLTextAreaElement.prototype, 'scrollHeight', {
      configurable: true,
      get() {
        return 20 + this.value.length;
      },
    });
    const wrapper = await mountTask(record());
    await wrapper.get('textarea').setValue('abc');
    expect(wrapper.get('textarea').element.style.height).toBe(height);
    delete HTMLTextAreaElement.prototype.scrollHeight;
  });

  describe('text areas of many rows', () => {
    let reads;
    let scrollHeight;
    let width;
    beforeEach(() => {
      vi.stubGlobal('CSS', { supports: () => false });
      reads = [];
      width = () => 300;
      scrollHeight = (area) => 20 + area.value.length;
      Object.defineProperty(HTMLTextAreaElement.prototype, 'scrollHeight', {
        configurable: true,
        get() {
          // what every area's height is at this read
          reads.push([...document.querySelectorAll('textarea')].map((a) => a.style.height));
          return scrollHeight(this);
        },
      });
      Object.defineProperty(HTMLTextAreaElement.prototype, 'clientWidth', {
        configurable: true,
        get() {
          return width(this);
        },
      });
    });
    afterEach(() => {
      delete HTMLTextAreaElement.prototype.scrollHeight;
      delete HTMLTextAreaElement.prototype.clientWidth;
    });

    const rows = (contents) =>
      mount(
        defineComponent({
          setup: () => () =>
            contents.map((content, i) => h(Task, { uuid: `t${i}`, task: task(`t${i}`, { content }) })),
        }),
        { global: { plugins: [pinia] }, attachTo: document.body },
      );
    const heights = () => [...document.querySelectorAll('textarea')].map((a) => a.style.height);

    it('are sized in one pass: every height cleared before the first read, then all written', async () => {
      document.body.innerHTML = '';
      const wrapper = rows(['a', 'bb', 'ccc']);
      expect(reads).toEqual([]);
      await nextTick();
      expect(reads).toEqual([['', '', ''], ['', '', ''], ['', '', '']]);
      expect(heights()).toEqual(['21px', '22px', '23px']);
      wrapper.unmount();
    });

    it('are sized again on input, and whenever the width they have changes, taller or shorter', async () => {
      document.body.innerHTML = '';
      // a text of n letters takes n * 300 / width pixels below its padding
      scrollHeight = (area) => 20 + (area.value.length * 300) / width(area);
      const wrapper = rows(['a'.repeat(30), 'b'.repeat(60)]);
      await settle();
      expect(heights()).toEqual(['50px', '80px']);
      const [first] = wrapper.findAll('textarea');
      await first.setValue('a'.repeat(60));
      expect(heights()).toEqual(['80px', '80px']);

      // One observer for every row. It watches, as wide as each text area, the element that
      // does not follow the area's height, so that writing the heights does not notify it again.
      expect(observers).toHaveLength(1);
      const [observer] = observers;
      const watched = [...document.querySelectorAll('.Task .attachments')];
      expect([...observer.targets].filter((target) => target.isConnected)).toEqual(watched);

      reads = [];
      observer.notify();
      await nextTick();
      expect(reads).toEqual([]);

      // the first row narrows: only its text area is measured again
      width = (area) => (area === first.element ? 150 : 300);
      observer.notify();
      await nextTick();
      expect(reads).toEqual([['', '80px']]);
      expect(heights()).toEqual(['140px', '80px']);

      // the window is made wider: both text areas lose height
      width = () => 600;
      reads = [];
      observer.notify();
      await nextTick();
      expect(reads).toEqual([['', ''], ['', '']]);
      expect(heights()).toEqual(['50px', '50px']);

      wrapper.unmount();
      expect(watched.filter((target) => observer.targets.has(target))).toEqual([]);
      wrapper.unmount();
    });
  });
});
