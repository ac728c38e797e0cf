import { beforeAll, describe, expect, it } from 'vitest';
import { keepModifiedClicksInPage } from '../src/ownLinks.js';

let seen;

beforeAll(() => {
  keepModifiedClicksInPage();
  // Listens after the page's handler: notes what it left, then keeps the test page in place.
  window.addEventListener('click', (event) => {
    seen = event.defaultPrevented;
    event.preventDefault();
  });
});

function click(markup, init) {
  document.body.innerHTML = markup;
  seen = undefined;
  const target = document.querySelector('#target');
  target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...init }));
  return seen;
}

const own = '<a href="/Tasks"><span id="target">Tâches</span></a>';
const link = (href) => `<a id="target" href="${href}">x</a>`;

describe('a click on a link', () => {
  it.each([
    ['Ctrl', true, own, { ctrlKey: true }],
    ['Shift', true, own, { shiftKey: true }],
    ['Meta', true, own, { metaKey: true }],
    ['Alt', true, own, { altKey: true }],
    ['Ctrl, on a whole own address', true, link(`${location.origin}/Settings`), { ctrlKey: true }],
    ['no key (the router follows it)', false, own, {}],
    ['Ctrl and the middle button', false, own, { ctrlKey: true, button: 1 }],
    ['Ctrl, on a web link (the opener takes it)', false, link('https://x.org/'), { ctrlKey: true }],
    ['Shift, on a mail link', false, link('mailto:prof@example.org'), { shiftKey: true }],
    ['Ctrl, on a link without an address', false, '<a><b id="target">x</b></a>', { ctrlKey: true }],
    ['Ctrl, outside any link', false, '<p><span id="target">x</span></p>', { ctrlKey: true }],
  ])('with %s is kept in the page: %s', (_, kept, markup, init) => {
    expect(click(markup, init)).toBe(kept);
  });
});
