// Input that only a damaged store file, a crowded day, a long name or a modified click brings,
// in the real window: every page stays whole, as wide as the window, and the files as they were.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import DateHelper from '../../frontend/src/DateHelper.js';
import { makeFolders, startPlanner, waitFor } from './lib/driver.mjs';
import { startWithConsole } from './lib/page.mjs';
import { asElement, click, find, findAll, goTo, screenshot, waitGone } from './lib/pupil.mjs';

// The days of the week that the calendar opens on, and today's among them.
const week = new DateHelper().getFirstDayOfWeek().getArrayOfDays(7);
const today = new DateHelper().toInputDate();
const [closedDay, crowdedDay] = week.filter((day) => day !== today);

const task = (uuid, members) => ({
  uuid,
  date: today,
  content: '',
  subject: 'Français',
  done: false,
  attachments: {},
  ...members,
});
const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function seed(folders, files) {
  mkdirSync(folders.appData, { recursive: true });
  for (const [name, value] of Object.entries(files))
    writeFileSync(join(folders.appData, name), JSON.stringify(value, null, 2));
}

// A click with the primary button while `key` is held, as the pupil makes it.
function modifiedClick(s, element, key) {
  const pause = { type: 'pause', duration: 0 };
  return s.command('POST', '/actions', {
    actions: [
      { type: 'key', id: 'keys', actions: [
        { type: 'keyDown', value: key }, pause, pause, pause, { type: 'keyUp', value: key }] },
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        pause,
        { type: 'pointerMove', origin: asElement(element), x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 }] },
    ],
  });
}

const pageWidth = (s) =>
  s.exec(`const root = document.documentElement;
    return { scroll: root.scrollWidth, client: root.clientWidth, window: innerWidth };`);

test('a Ctrl-, Shift-, Meta- or Alt-click on a header link leaves the page as it is', async () => {
  const s = await startWithConsole();
  try {
    await s.waitForApp();
    await find(s, '.Calendar');
    // Set on the document: a new document, however it comes, has none. The listener runs after
    // the page's own ones and notes what they left of each click.
    await s.exec(`window.__keptDocument = true;
      window.__clicks = [];
      addEventListener('click', (e) => __clicks.push(e.defaultPrevented));`);
    const keys = { Ctrl: '\uE009', Shift: '\uE008', Meta: '\uE03D', Alt: '\uE00A' };
    const links = await findAll(s, 'header nav a.page');
    assert.equal(links.length, 3);
    for (const key of Object.values(keys)) {
      for (const link of links) await modifiedClick(s, link, key);
    }
    await s.command('DELETE', '/actions');
    // No default action was left to the web view, so no load can follow.
    assert.deepEqual(await s.exec('return __clicks;'), Array(12).fill(true));
    // A plain click still navigates inside the same document.
    await goTo(s, '/Tasks');
    assert.deepEqual(
      await s.exec('return { path: location.pathname, kept: window.__keptDocument === true };'),
      { path: '/Tasks', kept: true },
    );
    // One update at launch: the page was never loaded again.
    const running = 'Auto-update: running in a production environment';
    await s.waitForConsole(running);
    assert.equal(s.consoleText().split(running).length - 1, 1, s.consoleText());
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('crowded closed days and long names without blanks keep the pages to the window', async () => {
  const folders = makeFolders();
  const name = (length) => `Fiche_revision_Histoire_Geographie_${'x'.repeat(length - 39)}.pdf`;
  const tasks = {};
  let n = 0;
  for (const [day, count] of [[closedDay, 40], [crowdedDay, 200]]) {
    for (let i = 0; i < count; i++, n++) {
      tasks[uuid(n)] = task(uuid(n), { date: day, content: `${i}` });
    }
  }
  const attachments = Object.fromEntries([120, 255].map((length, i) => {
    const id = uuid(9000 + i);
    return [id, { uuid: id, name: name(length), type: 'application/pdf' }];
  }));
  tasks[uuid(n)] = task(uuid(n), { content: 'Fiches', attachments });
  seed(folders, { 'tasks.json': tasks, 'settings.json': { darkColorScheme: true } });
  assert.deepEqual(Object.values(attachments).map((a) => a.name.length), [120, 255]);

  const s = await startPlanner({ folders });
  try {
    await s.waitForApp();
    await waitFor(async () => (await findAll(s, '.day.closed .tasks > .Task')).length === 240, {
      what: 'the chips of the two crowded days',
    });
    await find(s, '.day.today .attachment');
    const calendar = await pageWidth(s);
    assert.equal(calendar.scroll, calendar.client, JSON.stringify(calendar));
    const outside = await s.exec(`const width = document.documentElement.clientWidth;
      return [...document.querySelectorAll('.head .add, .Task')]
        .filter((e) => e.getBoundingClientRect().right > width).length;`);
    assert.equal(outside, 0, 'icons, rows and chips inside the window');
    await screenshot(s, 'bad-input-calendar');

    await goTo(s, '/Tasks');
    await waitFor(async () => (await findAll(s, '.Tasklist .Task')).length === 241, {
      what: 'every open task in the list',
    });
    const list = await pageWidth(s);
    assert.equal(list.scroll, list.client, JSON.stringify(list));
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('records that are not objects are stepped over and kept in the files', async () => {
  const folders = makeFolders();
  const damaged = { bad: null, number: 5, text: 'texte', list: [1, 2] };
  const fiche = { uuid: uuid(2), name: 'fiche.pdf', type: 'application/pdf' };
  // Its identifier names no folder of its own: the data folder, were it taken as one.
  const parent = { uuid: '..', name: 'parent.pdf', type: 'application/pdf' };
  const good = task(uuid(1), {
    content: 'Réviser le chapitre 2',
    attachments: { ...damaged, [parent.uuid]: parent, [fiche.uuid]: fiche },
  });
  const bare = task(uuid(3), { content: 'Lire', attachments: null });
  const files = {
    'tasks.json': { ...damaged, [good.uuid]: good, [bare.uuid]: bare },
    'subjects.json': { ...damaged, s1: { color: '#c31a93', name: 'Français' } },
  };
  seed(folders, files);
  const copy = join(folders.appData, 'attachments', fiche.uuid, fiche.name);
  mkdirSync(join(copy, '..'), { recursive: true });
  writeFileSync(copy, '%PDF');

  const s = await startWithConsole({ folders });
  try {
    await s.waitForApp();
    const texts = (css) =>
      s.exec(`return [...document.querySelectorAll(arguments[0])]
        .map((e) => e.value ?? e.textContent);`, [css]);
    await find(s, '.day.today .Task textarea');
    assert.deepEqual(await texts('.day.today .Task textarea'), [good.content, bare.content]);
    const attachments = '.day.today .attachment > span:last-child';
    assert.deepEqual(await texts(attachments), [parent.name, fiche.name]);
    await click(s, '.day.today .attachment:first-child .material-symbols'); // "delete"
    await waitFor(async () => (await texts(attachments)).length === 1, { what: 'the detach' });
    assert.deepEqual(await texts('.day.today .Task:first-child option'), ['Français']);

    await goTo(s, '/Tasks');
    await find(s, '.Tasklist .Task textarea');
    assert.deepEqual(await texts('.Tasklist .Task textarea'), [good.content, bare.content]);
    // The task without a readable attachment map can be deleted.
    await click(s, '.Tasklist .Task:nth-child(2) .actions > .material-symbols');
    await waitGone(s, '.Tasklist .Task:nth-child(2)');

    await goTo(s, '/Settings');
    await find(s, '.settings .subject');
    assert.equal((await findAll(s, '.settings .subject')).length, 1);
    assert.doesNotMatch(s.consoleText(), /TypeError/);
  } finally {
    await s.closeWindow();
    assert.equal(await s.waitForExit(), 0);
    await s.stop();
  }
  const stored = (name) => JSON.parse(readFileSync(join(folders.appData, name), 'utf8'));
  const { [bare.uuid]: deleted, ...kept } = files['tasks.json'];
  assert.ok(deleted);
  delete good.attachments[parent.uuid];
  assert.deepEqual(stored('tasks.json'), kept);
  assert.ok(existsSync(copy), 'the other copy is still there');
  assert.deepEqual(stored('subjects.json'), files['subjects.json']);
});

// Waits until the page has been laid out and painted as it stands, with the icon font in.
const painted = (s) =>
  s.execAsync(`const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`);

async function resizeWindow(s, width, height) {
  await s.command('POST', '/window/rect', { width, height });
  await waitFor(() => s.exec('return innerWidth === arguments[0] && innerHeight === arguments[1];', [width, height]),
    { what: `a window of ${width}x${height}` });
  await painted(s);
}

// The page's width, its "+" icons, and the editors under `scope`: whether each select's text is
// cut, each note's width, height and the height its text needs now (measured afresh, the height
// shown put back before anything is drawn), and the boxes of the first attachment's icon and of
// each line of its name.
const layout = (s, scope) =>
  s.exec(`const [scope] = arguments;
    const root = document.documentElement;
    const box = (e) => e.getBoundingClientRect();
    const first = document.querySelector(scope + ' .attachment');
    const lines = () => {
      const range = document.createRange();
      range.selectNodeContents(first.lastElementChild);
      return [...range.getClientRects()].map((r) => r.toJSON());
    };
    return {
      scroll: root.scrollWidth,
      client: root.clientWidth,
      adds: [...document.querySelectorAll('.head .add')].map((add) => [box(add).left, box(add).right]),
      rows: [...document.querySelectorAll(scope + ' .Task')].map((row) => {
        const select = row.querySelector('select');
        const note = row.querySelector('textarea');
        const shown = note.style.height;
        note.style.height = '';
        const need = note.scrollHeight;
        note.style.height = shown;
        return { clipped: select.scrollWidth > select.clientWidth, note: box(note).width, height: note.clientHeight, need };
      }),
      attachment: first && { icon: box(first.firstElementChild).toJSON(), lines: lines() },
    };`, [scope]);

test('long subject and attachment names and a resized window leave the editors usable and every note whole', async () => {
  const folders = makeFolders();
  const spaced = (length) => 'Histoire-Géographie Éducation morale et civique '.repeat(5).slice(0, length - 1) + 'e';
  const unspaced = (length) => 'HistoireGeographieEducationMoraleEtCivique'.repeat(5).slice(0, length);
  const names = [unspaced(200), spaced(200), unspaced(60), spaced(45)];
  assert.deepEqual(names.map((name) => name.length), [200, 200, 60, 45]);
  const subjects = Object.fromEntries(names.map((name, i) => [`s${i}`, { name, color: '#024db4' }]));
  const attachment = {
    uuid: uuid(9100),
    name: `Fiche_revision_Histoire_Geographie_${'x'.repeat(97)}.pdf`,
    type: 'application/pdf',
  };
  assert.equal(attachment.name.length, 136);
  // Its first line fits the note in a window of 800 but not in one of 600.
  const twoLines = 'Exercices 12 et 13 page 87\nRelire la leçon';
  const twenty = Array.from({ length: 20 }, (_, i) => `ligne ${i + 1}`).join('\n');
  // On the week's first day, at the top of the page, so that the screenshots show the editors.
  const day = week[0];
  const notes = [twoLines, 'Une ligne', twenty, twoLines, ''];
  const tasks = Object.fromEntries(notes.map((content, i) => [uuid(i), task(uuid(i), {
    date: day,
    content,
    subject: names[i] ?? '',
    attachments: i === 0 ? { [attachment.uuid]: attachment } : {},
  })]));
  seed(folders, { 'tasks.json': tasks, 'subjects.json': subjects, 'settings.json': { darkColorScheme: true } });

  const s = await startPlanner({ folders });
  try {
    await s.waitForApp();
    const open = '.day:first-child:not(.closed)';
    if (day !== today) await click(s, '.day:first-child .head h2');
    await waitFor(async () => (await findAll(s, `${open} .Task textarea`)).length === notes.length, {
      what: 'the editors of the first day',
    });
    const options = await s.exec('return [...arguments[0].options].map((o) => o.textContent);',
      [asElement(await find(s, `${open} select`))]);
    assert.deepEqual(options, names, 'the list holds the whole names');

    // A note's lines are 1.5em of 18px high, between .2em of padding above and below.
    const lineHeight = 27;
    const windows = [[800, 600], [600, 500], [480, 400], [800, 600]];
    const scrolled = 'return [scrollY, document.documentElement.scrollHeight - innerHeight];';
    for (const [step, [width, height]] of windows.entries()) {
      const at = `${width}x${height}`;
      // Scrolled to the end, the window stays where it was when the page grows.
      await s.exec('scrollTo(0, document.documentElement.scrollHeight);');
      const [endBefore] = await s.exec(scrolled);
      await resizeWindow(s, width, height);
      const [y, end] = await s.exec(scrolled);
      if (end >= endBefore) assert.equal(y, endBefore, `the window scrolled as it was at ${at}`);
      const page = await layout(s, open);
      const { attachment, ...rest } = page;
      const seen = JSON.stringify({ ...rest, icon: attachment.icon, firstLine: attachment.lines[0] });
      assert.equal(page.client, width);
      assert.equal(page.scroll, page.client, `no wider than the window at ${at}: ${seen}`);
      assert.equal(page.adds.length, 7);
      assert.ok(page.adds.every(([left, right]) => left >= 0 && right <= page.client),
        `every "+" on screen at ${at}: ${seen}`);
      assert.deepEqual(page.rows.map((row) => row.clipped), [true, true, true, true, false],
        `long names cut in their selects at ${at}`);
      if (width === 800) {
        assert.ok(page.rows.every((row) => row.note >= 250), `notes of 250 px at ${at}: ${seen}`);
      }
      assert.deepEqual(page.rows.map((row) => row.height), page.rows.map((row) => row.need),
        `notes as high as their text at ${at}`);
      const lines = page.rows.map((row) => Math.round((row.height - 0.4 * 18) / lineHeight));
      assert.deepEqual(lines.slice(0, 3), [width === 800 ? 2 : 3, 1, 20], `lines of the notes at ${at}: ${seen}`);

      const { icon, lines: nameLines } = attachment;
      const [first] = nameLines;
      assert.ok(nameLines.length > 1, 'the name wraps');
      assert.ok(nameLines.every((line) => Math.abs(line.left - first.left) < 0.5),
        `wrapped lines under the first at ${at}: ${seen}`);
      assert.ok(first.left >= icon.right, `the name right of its icon at ${at}`);
      const middle = (icon.top + icon.bottom) / 2;
      assert.ok(middle > first.top && middle < first.bottom, `the icon beside the first line at ${at}: ${seen}`);
      await screenshot(s, `bad-input-editors-${step + 1}-${at}`, {
        scrollY: await s.exec(`return document.querySelector(arguments[0]).getBoundingClientRect().top + scrollY
          - document.querySelector('header').offsetHeight;`, [open]),
      });
    }

    // The same editors in the list of open tasks, and the names on the settings page.
    await resizeWindow(s, 480, 400);
    await goTo(s, '/Tasks');
    await waitFor(async () => (await findAll(s, '.Tasklist .Task textarea')).length === notes.length, {
      what: 'the open tasks',
    });
    await painted(s);
    const list = await layout(s, '.Tasklist');
    assert.equal(list.scroll, list.client, JSON.stringify(list));
    assert.deepEqual(list.rows.map((row) => row.height), list.rows.map((row) => row.need));
    await goTo(s, '/Settings');
    await waitFor(async () => (await findAll(s, '.settings .subject')).length === names.length, {
      what: 'the subjects',
    });
    const settings = await layout(s, '.settings');
    assert.equal(settings.scroll, settings.client, JSON.stringify(settings));
    await screenshot(s, 'bad-input-settings-480x400');
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});
