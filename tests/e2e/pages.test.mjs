// The pupil's pages driven as a pupil would: a task made, edited, listed, ticked and given a
// document; a subject made and coloured; everything still there after the planner starts again.
// The tests run in order on one planner and one set of data folders.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { makeFolders, startPlanner, waitFor } from './lib/driver.mjs';
import {
  chooseOption,
  click,
  find,
  findAll,
  goTo,
  property,
  screenshot,
  sendKeys,
  text,
  tryFind,
  waitForStoreFile,
  waitGone,
  waitProperty,
} from './lib/pupil.mjs';

const EMPTY_LIST = " il n'y a aucune tâche active dans votre calendrier ";
// A quotation mark and a backslash show the store file's escapes; the accents its UTF-8.
const TASK_TEXT = 'Exercices "3" et 4 \\ révisions à faire';
const SUBJECT_NAME = 'Astronomie';
const SUBJECT_COLOR = '#024db4';

const folders = makeFolders();
let s;
let taskUuid;

const tasksFile = () => join(folders.appData, 'tasks.json');
const subjectsFile = () => join(folders.appData, 'subjects.json');
const todayTask = '.day.today .tasks .Task';

before(async () => {
  // The dark palette, whatever the X server's theme says.
  mkdirSync(folders.appData, { recursive: true });
  writeFileSync(join(folders.appData, 'settings.json'), '{\n  "darkColorScheme": true\n}');
  s = await startPlanner({ folders });
  await s.waitForApp();
});

after(async () => {
  if (!s) return;
  await s.closeWindow();
  await s.stop();
});

// The record as the store file lays it out: members in ascending order, two-blank indent.
function storeFileText(entries) {
  const sorted = (value) =>
    value && typeof value === 'object' && !Array.isArray(value)
      ? Object.fromEntries(Object.keys(value).sort().map((k) => [k, sorted(value[k])]))
      : value;
  return JSON.stringify(Object.fromEntries(entries.map(([k, v]) => [k, sorted(v)])), null, 2);
}

test('a task added on today, given a subject, a text and a tick, is stored as it was left', async () => {
  await click(s, '.day.today .head .add');
  await find(s, `${todayTask} select`);
  const added = await waitForStoreFile(tasksFile(), (j) => Object.keys(j).length === 1, {
    what: 'the new task in tasks.json',
  });
  taskUuid = Object.keys(added.json)[0];
  assert.match(taskUuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  const today = new Date().toISOString().slice(0, 10);
  assert.equal(added.json[taskUuid].date, today);

  await chooseOption(s, `${todayTask} select`, 'Mathématiques');
  await sendKeys(s, `${todayTask} textarea`, TASK_TEXT);
  await waitProperty(s, `${todayTask} textarea`, 'value', TASK_TEXT);
  await click(s, `${todayTask} input[type=checkbox]`);

  const record = {
    uuid: taskUuid,
    date: today,
    content: TASK_TEXT,
    subject: 'Mathématiques',
    done: true,
    attachments: {},
  };
  const expected = storeFileText([[taskUuid, record]]);
  const stored = await waitForStoreFile(tasksFile(), (j) => j[taskUuid]?.done === true, {
    what: 'the ticked task in tasks.json',
  });
  assert.equal(stored.raw, expected);
  // The row takes its subject's colour bar.
  assert.equal(
    await s.exec('return getComputedStyle(arguments[0]).getPropertyValue("--subjectColor").trim();',
      [{ 'element-6066-11e4-a52e-4f735466cecf': await find(s, todayTask) }]),
    '#b90033',
  );
});

test('the open-task list shows the task until it is ticked there', async () => {
  // Unticked in the calendar, it is open again.
  await click(s, `${todayTask} input[type=checkbox]`);
  await waitForStoreFile(tasksFile(), (j) => j[taskUuid]?.done === false, { what: 'the untick' });

  await goTo(s, '/Tasks');
  const row = '.Tasklist .day.today .tasks .Task';
  await waitProperty(s, `${row} textarea`, 'value', TASK_TEXT);
  assert.equal(await property(s, `${row} select`, 'value'), 'Mathématiques');
  assert.equal(await tryFind(s, '.Tasklist .alert'), null);

  await click(s, `${row} input[type=checkbox]`);
  await waitFor(async () => (await text(s, '.Tasklist .alert').catch(() => '')) !== '', {
    what: 'the empty-list message',
  });
  // The element's text as drawn is trimmed; the node's own text keeps the blanks.
  assert.equal(await property(s, '.Tasklist .alert', 'textContent'), EMPTY_LIST);
  const visibleRows = await s.exec(
    'return [...document.querySelectorAll(".Tasklist .Task")].filter((t) => t.offsetParent).length;');
  assert.equal(visibleRows, 0);
  await waitForStoreFile(tasksFile(), (j) => j[taskUuid]?.done === true, { what: 'the tick' });

  await goTo(s, '/Calendar');
  await waitProperty(s, `${todayTask} input[type=checkbox]`, 'checked', true);
});

test('a document attached to the task is copied byte for byte and removed when detached', async () => {
  const name = 'rapport final 100% été.txt';
  const source = join(mkdtempSync(join(tmpdir(), 'velquist-doc-')), name);
  const bytes = Buffer.from([0x00, 0xff, 0x0d, 0x0a, ...Buffer.from('é % \\ fin', 'utf8'), 0x80]);
  writeFileSync(source, bytes);

  await sendKeys(s, `${todayTask} .actions label input[type=file]`, source);
  await waitFor(async () => (await text(s, `${todayTask} .attachment > span:last-child`).catch(() => '')) === name, {
    what: 'the attachment in the row',
  });
  const stored = await waitForStoreFile(
    tasksFile(),
    (j) => Object.keys(j[taskUuid]?.attachments ?? {}).length === 1,
    { what: 'the attachment record' },
  );
  const [attachment] = Object.values(stored.json[taskUuid].attachments);
  assert.equal(attachment.name, name);
  assert.equal(attachment.type, 'text/plain');
  const directory = join(folders.appData, 'attachments', attachment.uuid);
  assert.deepEqual(readFileSync(join(directory, name)), bytes);

  await click(s, `${todayTask} .attachment .material-symbols`);
  await waitGone(s, `${todayTask} .attachment`);
  await waitFor(() => !existsSync(directory), { what: 'the copy\'s directory to go' });
  await waitForStoreFile(
    tasksFile(),
    (j) => Object.keys(j[taskUuid]?.attachments ?? {}).length === 0,
    { what: 'the attachment record to go' },
  );
});

test('deleting a task with a document removes its record and the copy', async () => {
  const second = '.day.today .tasks .Task:nth-child(2)';
  await click(s, '.day.today .head .add');
  const added = await waitForStoreFile(tasksFile(), (j) => Object.keys(j).length === 2, {
    what: 'the second task in tasks.json',
  });
  const uuid = Object.keys(added.json).find((k) => k !== taskUuid);
  const source = join(mkdtempSync(join(tmpdir(), 'velquist-doc-')), 'fiche.txt');
  writeFileSync(source, 'fiche');
  await sendKeys(s, `${second} .actions label input[type=file]`, source);
  const stored = await waitForStoreFile(
    tasksFile(),
    (j) => Object.keys(j[uuid]?.attachments ?? {}).length === 1,
    { what: 'the second task\'s attachment record' },
  );
  const directory = join(folders.appData, 'attachments', Object.keys(stored.json[uuid].attachments)[0]);
  await waitFor(() => existsSync(directory), { what: 'the copy' });

  await click(s, `${second} .actions > .material-symbols`); // "delete"
  await waitGone(s, second);
  await waitForStoreFile(tasksFile(), (j) => !(uuid in j) && taskUuid in j, {
    what: 'the deleted task to leave tasks.json',
  });
  await waitFor(() => !existsSync(directory), { what: 'the deleted task\'s copy to go' });
});

test('a subject added on the settings page is named and coloured from the picker', async () => {
  await goTo(s, '/Settings');
  await find(s, '.settings .subject');
  const before = (await findAll(s, '.settings .subject')).length;
  await click(s, '.settings .setting:first-child .head .add');
  await waitFor(async () => (await findAll(s, '.settings .subject')).length === before + 1, {
    what: 'the new subject row',
  });
  const row = '.settings .setting:first-child > div:last-child .subject';
  assert.equal(await property(s, `${row} input[type=color]`, 'value'), '#000000');
  assert.equal(await property(s, `${row} input[type=text]`, 'placeholder'), 'name');

  await sendKeys(s, `${row} input[type=text]`, SUBJECT_NAME);
  // The picker's "close" icon leaves the colour as it was.
  await click(s, `${row} .material-symbols:nth-of-type(1)`); // "palette"
  await click(s, '.layer .content .action');
  await waitGone(s, '.layer');
  assert.equal(await property(s, `${row} input[type=color]`, 'value'), '#000000');

  await click(s, `${row} .material-symbols:nth-of-type(1)`);
  const swatch = `.layer .content button:nth-of-type(6)`;
  assert.match(await s.exec('return document.querySelector(arguments[0]).style.background;', [swatch]),
    /rgb\(2, 77, 180\)/);
  await click(s, swatch);
  await waitGone(s, '.layer');
  await waitProperty(s, `${row} input[type=color]`, 'value', SUBJECT_COLOR);

  await waitForStoreFile(
    subjectsFile(),
    (j) => Object.values(j).some((v) => v.name === SUBJECT_NAME && v.color === SUBJECT_COLOR),
    { what: 'the coloured subject in subjects.json' },
  );
  const stored = JSON.parse(readFileSync(subjectsFile(), 'utf8'));
  const mine = Object.values(stored).filter((v) => v.name === SUBJECT_NAME);
  assert.deepEqual(mine, [{ color: SUBJECT_COLOR, name: SUBJECT_NAME }]);
  assert.equal(await text(s, '.settings .switch-color-scheme'), 'true');
});

test('the pages drawn: calendar with an open day and a closed one, task list, settings', async () => {
  await goTo(s, '/Calendar');
  const days = '.Calendar .content > .day';
  const todayIndex = await s.exec(
    'return [...document.querySelectorAll(arguments[0])].findIndex((d) => d.classList.contains("today"));',
    [days]);
  const other = `${days}:nth-child(${todayIndex === 0 ? 2 : 1})`;
  for (const subject of ['Français', 'Physique-chimie']) {
    const count = (await findAll(s, `${other} .tasks .Task`)).length;
    await click(s, `${other} .head .add`);
    await waitFor(async () => (await findAll(s, `${other} .tasks .Task select`)).length === count + 1,
      { what: 'a new task on the other day' });
    await chooseOption(s, `${other} .tasks .Task:nth-child(${count + 1}) select`, subject);
  }
  await click(s, `${other} .head h2`);
  await waitFor(async () => (await findAll(s, `${other}.closed .tasks .Task`)).length === 2, {
    what: 'the other day closed with two chips',
  });
  const chipColors = await s.exec(
    'return [...document.querySelectorAll(arguments[0])].map((c) => getComputedStyle(c).backgroundColor);',
    [`${other} .tasks .Task`]);
  assert.deepEqual(chipColors, ['rgb(195, 26, 147)', 'rgb(141, 91, 0)']);
  await screenshot(s, 'pages-calendar');

  await goTo(s, '/Tasks');
  await find(s, '.Tasklist .Task select');
  await screenshot(s, 'pages-tasklist');
  await goTo(s, '/Settings');
  await find(s, '.settings .subject');
  await screenshot(s, 'pages-settings');
});

test('after the window is closed and the planner started again, the data is all there', async () => {
  await s.closeWindow();
  assert.equal(await s.waitForExit(), 0);
  await s.stop();
  s = await startPlanner({ folders });
  await s.waitForApp();

  await waitProperty(s, `${todayTask} textarea`, 'value', TASK_TEXT);
  assert.equal(await property(s, `${todayTask} select`, 'value'), 'Mathématiques');
  assert.equal(await property(s, `${todayTask} input[type=checkbox]`, 'checked'), true);

  await goTo(s, '/Settings');
  await waitFor(
    () => s.exec(`return [...document.querySelectorAll(".settings .subject")].some((r) =>
      r.querySelector("input[type=text]").value === arguments[0] &&
      r.querySelector("input[type=color]").value === arguments[1]);`, [SUBJECT_NAME, SUBJECT_COLOR]),
    { what: 'the added subject after the restart' },
  );
});
