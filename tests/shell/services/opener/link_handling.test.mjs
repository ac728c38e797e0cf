// The link-handling page script, run against a small fake of the DOM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

const sourceDir = process.env.VELQUIST_SOURCE_DIR ?? join(import.meta.dirname, '../../../..');
const cpp = readFileSync(join(sourceDir, 'shell/services/opener/link_handling.cpp'), 'utf8');
const script = cpp.slice(cpp.indexOf('R"js(') + 5, cpp.indexOf(')js"'));

class Node {
  constructor(nodeName, props = {}) {
    this.nodeName = nodeName;
    Object.assign(this, props);
  }
}

function page({ invoke } = {}) {
  const listeners = [];
  const calls = [];
  const window = {
    addEventListener(type, fn, options) {
      listeners.push({ type, fn, options });
    },
    __HOST_BRIDGE__: {
      invoke:
        invoke ??
        ((cmd, args) => {
          calls.push([cmd, JSON.parse(JSON.stringify(args))]); // out of the script's realm
          return Promise.resolve(null);
        }),
    },
  };
  vm.runInNewContext(script, { window, Node, URL, Promise });
  const click = (path, props = {}) => {
    const event = {
      defaultPrevented: false,
      button: 0,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      composedPath: () => path,
      preventDefault() {
        this.defaultPrevented = true;
      },
      ...props,
    };
    for (const l of listeners) if (l.type === 'click') l.fn(event);
    return event;
  };
  return { listeners, calls, click };
}

const link = (href, target = '') => new Node('a', { href, target });
const span = new Node('SPAN');

test('listens for clicks on the window in the bubbling phase', () => {
  const { listeners } = page();
  assert.equal(listeners.length, 1);
  assert.equal(listeners[0].type, 'click');
  assert.ok(!listeners[0].options || listeners[0].options === false || !listeners[0].options.capture);
});

test('sends links for a new window, or clicked with Ctrl or Shift, to the opener', () => {
  const cases = [
    { path: [span, link('https://example.org/a', '_blank')], props: {}, url: 'https://example.org/a' },
    { path: [link('http://example.org')], props: { ctrlKey: true }, url: 'http://example.org/' },
    { path: [link('mailto:prof@example.org')], props: { shiftKey: true }, url: 'mailto:prof@example.org' },
    { path: [link('tel:+33123', '_blank')], props: {}, url: 'tel:+33123' },
    { path: [link('app://localhost/Calendar')], props: { ctrlKey: true }, url: null },
    { path: [link('javascript:void(0)', '_blank')], props: {}, url: null },
    { path: [link('https://example.org/')], props: {}, url: null },
    { path: [link('https://example.org/', '_self')], props: {}, url: null },
    { path: [link('', '_blank')], props: {}, url: null },
    { path: [span, { nodeName: 'A', href: 'https://x.org/', target: '_blank' }], props: {}, url: null },
    { path: [span], props: { ctrlKey: true }, url: null },
    { path: [link('https://example.org/', '_blank')], props: { button: 1 }, url: null },
    { path: [link('https://example.org/', '_blank')], props: { metaKey: true }, url: null },
    { path: [link('https://example.org/', '_blank')], props: { altKey: true }, url: null },
    { path: [link('https://example.org/', '_blank')], props: { defaultPrevented: true }, url: null },
  ];
  for (const c of cases) {
    const { calls, click } = page();
    const event = click(c.path, c.props);
    if (c.url === null) {
      assert.deepEqual(calls, [], JSON.stringify(c));
      assert.equal(event.defaultPrevented, c.props.defaultPrevented ?? false, JSON.stringify(c));
    } else {
      assert.deepEqual(calls, [['plugin:opener|open_url', { url: c.url }]], JSON.stringify(c));
      assert.equal(event.defaultPrevented, true);
    }
  }
});

test('takes the first anchor of the composed path', () => {
  const { calls, click } = page();
  click([span, link('https://inner.org/', '_blank'), link('https://outer.org/', '_blank')]);
  assert.deepEqual(calls, [['plugin:opener|open_url', { url: 'https://inner.org/' }]]);
});

test('swallows a refused or failing call', async () => {
  let rejected = 0;
  const { click } = page({
    invoke: () => {
      rejected++;
      return Promise.reject('Not allowed to open url');
    },
  });
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  click([link('https://example.org/', '_blank')]);
  await new Promise((resolve) => setImmediate(resolve));
  process.off('unhandledRejection', onUnhandled);
  assert.equal(rejected, 1);
  assert.deepEqual(unhandled, []);

  const throwing = page({
    invoke: () => {
      throw new Error('bridge gone');
    },
  });
  assert.doesNotThrow(() => throwing.click([link('https://example.org/', '_blank')]));
});
