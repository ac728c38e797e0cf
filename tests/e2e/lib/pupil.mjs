// What a pupil does in the window, as W3C WebDriver element commands: find, click, type, read.
// Every helper waits for its element to be there, since the page renders after the stores load.
import { waitFor } from './driver.mjs';
import { readStoreFile } from './page.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// The first element matching `css`, or null when there is none yet.
export async function tryFind(s, css) {
  try {
    const found = await s.command('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  } catch (error) {
    if (/no such element/.test(error.message)) return null;
    throw error;
  }
}

export async function findAll(s, css) {
  const found = await s.command('POST', '/elements', { using: 'css selector', value: css });
  return found.map((e) => e[ELEMENT]);
}

export function find(s, css, { timeoutMs = 30000 } = {}) {
  return waitFor(() => tryFind(s, css), { timeoutMs, what: `an element ${css}` });
}

// Waits until nothing matches `css` any more.
export function waitGone(s, css, { timeoutMs = 30000 } = {}) {
  return waitFor(async () => !(await tryFind(s, css)), { timeoutMs, what: `${css} to go` });
}

export const asElement = (id) => ({ [ELEMENT]: id });

export async function click(s, css) {
  const id = await find(s, css);
  await s.command('POST', `/element/${id}/click`, {});
  return id;
}

export async function sendKeys(s, css, text) {
  const id = await find(s, css);
  await s.command('POST', `/element/${id}/value`, { text });
  return id;
}

export async function clear(s, css) {
  const id = await find(s, css);
  await s.command('POST', `/element/${id}/clear`, {});
  return id;
}

export async function text(s, css) {
  return s.command('GET', `/element/${await find(s, css)}/text`);
}

export async function property(s, css, name) {
  return s.command('GET', `/element/${await find(s, css)}/property/${name}`);
}

// Waits until the element's property reads `expected` (a value or a predicate).
export function waitProperty(s, css, name, expected, { timeoutMs = 30000 } = {}) {
  const ok = typeof expected === 'function' ? expected : (v) => v === expected;
  return waitFor(async () => ok(await property(s, css, name)), {
    timeoutMs,
    what: `${css} to have ${name} ${typeof expected === 'function' ? 'as wanted' : expected}`,
  });
}

// Clicks a header link and waits for the route to be shown.
export async function goTo(s, path) {
  await click(s, `nav a[href="${path}"]`);
  await waitFor(async () => new URL(await s.url()).pathname === path, { what: `the route ${path}` });
}

// Polls a store file until `check` accepts its parsed content; gives the text and the content.
// A file that does not parse fails at once (readStoreFile).
export function waitForStoreFile(file, check, { timeoutMs = 15000, what = file } = {}) {
  return waitFor(
    () => {
      const stored = readStoreFile(file);
      return stored && check(stored.json) ? stored : null;
    },
    { timeoutMs, what },
  );
}

// Picks the option whose text is `label` by clicking it, as WebDriver selects options.
export async function chooseOption(s, selectCss, label) {
  const select = await find(s, selectCss);
  const options = await waitFor(async () => {
    const ids = await findAll(s, `${selectCss} option`);
    return ids.length ? ids : null;
  }, { what: `the options of ${selectCss}` });
  for (const id of options) {
    if ((await s.command('GET', `/element/${id}/text`)) === label) {
      await s.command('POST', `/element/${id}/click`, {});
      return waitFor(async () => (await s.command('GET', `/element/${select}/property/value`)) === label,
        { what: `${selectCss} to show ${label}` });
    }
  }
  throw new Error(`no option ${label} in ${selectCss}`);
}

// A full-window screenshot like Session.screenshot, from the top of the page or scrolled down by
// scrollY. WebKitWebDriver's capture has been seen to wait, now and then, for a frame that never
// comes on a page at rest: while it waits, the page is given something to draw, which lets the
// capture go on.
export async function screenshot(s, name, { pokeAfterMs = 10000, pokes = 5, scrollY = 0 } = {}) {
  await s.exec('window.scrollTo(0, arguments[0]);', [scrollY]);
  const capture = s.screenshot(name);
  for (let poke = 0; ; poke++) {
    let timer;
    const pause = new Promise((ok) => {
      timer = setTimeout(() => ok(false), pokeAfterMs);
    });
    try {
      const file = await Promise.race([capture, pause]);
      if (file) return file;
    } finally {
      clearTimeout(timer);
    }
    if (poke >= pokes) throw new Error(`screenshot ${name} did not answer`);
    console.error(`screenshot ${name} waits; giving the page a frame to draw`);
    await s.exec(`const b = document.body.style;
      b.outline = b.outline ? '' : '1px solid transparent';`);
  }
}
