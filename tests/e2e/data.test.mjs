// The planner's store files and frame in the real window, on fresh data folders and with the
// shipped update endpoint, which never resolves.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { waitFor } from './lib/driver.mjs';
import { allowLongScripts, invoke, startWithConsole, storeText, waitForStoreFile } from './lib/page.mjs';

const defaultSubjects = [
  ['#00b24d', 'Histoire-géographie'],
  ['#005525', 'Éducation civique'],
  ['#026a7a', 'Éducation musicale'],
  ['#8d5b00', 'Physique-chimie'],
  ['#aca600', 'Éducation physique'],
  ['#830ece', 'Langues vivantes'],
  ['#c31a93', 'Français'],
  ['#bf7c03', 'Sciences de la vie'],
  ['#008da2', 'Arts plastiques'],
  ['#b90033', 'Mathématiques'],
  ['#65001c', 'Technologie'],
  ['#000000', 'Divers'],
];
const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function start(options) {
  const s = await startWithConsole(options);
  await allowLongScripts(s);
  await s.waitForApp();
  return s;
}

async function closeAndExit(s) {
  await s.closeWindow();
  return s.waitForExit({ timeoutMs: 60000 });
}

const storeFile = (s, name) => join(s.folders.appData, name);
// On a loaded machine the twelve sets of the seeding may reach the service in more than one
// burst, so the file is awaited in its final form.
const seededSubjects = (s) =>
  waitForStoreFile(storeFile(s, 'subjects.json'), {
    until: (v) => Object.keys(v).length >= defaultSubjects.length,
    what: 'the seeded subjects.json',
  });

test('a first start seeds the default subjects once and a close writes the untouched stores', async () => {
  const s = await start();
  try {
    const text = await seededSubjects(s);
    const subjects = JSON.parse(text);
    assert.equal(text, storeText(subjects), 'store file layout');
    const keys = Object.keys(subjects);
    assert.ok(keys.every((k) => uuidPattern.test(k)), keys.join(' '));
    for (const value of Object.values(subjects)) assert.deepEqual(Object.keys(value), ['color', 'name']);
    const rows = Object.values(subjects).map((v) => [v.color, v.name]);
    // The service keeps insertion order, so the file lists the table as it was sent.
    assert.deepEqual(rows, defaultSubjects);

    // Nothing touched the tasks: their file waits for the end of the run.
    assert.equal(existsSync(storeFile(s, 'tasks.json')), false);
    await s.screenshot('calendar-first-start');
    assert.equal(await closeAndExit(s), 0);

    assert.equal(readFileSync(storeFile(s, 'settings.json'), 'utf8'), '{}');
    assert.equal(readFileSync(storeFile(s, 'tasks.json'), 'utf8'), '{}');
    // The end of the run writes the seeded store again, unchanged: no second seeding.
    assert.equal(readFileSync(storeFile(s, 'subjects.json'), 'utf8'), text);
  } finally {
    await s.stop();
  }
});

test('the frame shows the French date, the three links with the calendar active, and one history entry', async () => {
  const s = await start();
  try {
    const frame = await waitFor(
      () => s.exec(`
        const today = document.querySelector('header .today');
        if (!today) return null;
        return {
          today: today.textContent.trim(),
          expected: new Intl.DateTimeFormat('fr-FR', { weekday: 'long', day: 'numeric', month: 'long' })
            .format(new Date()),
          links: [...document.querySelectorAll('header nav a.page')].map((a) => ({
            href: a.getAttribute('href'),
            label: a.querySelector('.label')?.textContent,
            active: a.classList.contains('router-link-active'),
          })),
          path: location.pathname,
          history: history.length,
        };`),
      { what: 'the header' },
    );
    assert.equal(frame.today, frame.expected);
    assert.deepEqual(frame.links, [
      { href: '/Calendar', label: 'Calendrier', active: true },
      { href: '/Tasks', label: 'Tâches', active: false },
      { href: '/Settings', label: 'Paramétres', active: false },
    ]);
    assert.equal(frame.path, '/Calendar');
    assert.equal(frame.history, 1);

    // The update check failed (the endpoint never resolves) and the interface started anyway.
    await s.waitForConsole('Auto-update: Updater error:');
    const log = s.consoleText();
    const running = log.indexOf('Auto-update: running in a production environment');
    assert.ok(running >= 0 && running < log.indexOf('Auto-update: Updater error:'), log);

    // A fresh load at a route comes back to that route's page.
    await s.navigate('app://localhost/Settings');
    const shown = await waitFor(
      () => s.exec(`
        const page = document.querySelector('main .settings');
        const active = document.querySelector('header nav a.router-link-active');
        return page && active && { path: location.pathname, active: active.getAttribute('href'),
          headings: [...page.querySelectorAll('h2')].map((h) => h.textContent.trim()) };`)
        .catch(() => null),
      { timeoutMs: 60000, what: 'the settings page after the load' },
    );
    assert.equal(shown.path, '/Settings');
    assert.equal(shown.active, '/Settings');
    assert.ok(shown.headings.includes('Mes matières'), shown.headings.join(', '));
    // The update at launch ran again for the new load.
    await waitFor(() => s.consoleText().split('Auto-update: Updater error:').length > 2, {
      timeoutMs: 60000,
      what: 'the second update check to fail',
    });
  } finally {
    await s.closeWindow();
    await s.stop();
  }
});

test('a second start reads back what the first one stored', async () => {
  const first = await start();
  const uuid = randomUUID();
  const task = {
    attachments: {},
    content: 'Réviser le théorème de Pythagore',
    date: '', // set in the page: today's UTC day key
    done: false,
    subject: 'Mathématiques',
    uuid,
  };
  let subjectsText;
  try {
    subjectsText = await seededSubjects(first);
    task.date = await first.exec('return new Date().toISOString().slice(0, 10);');
    const rid = await invoke(first, 'plugin:store|load', { path: 'tasks.json' });
    assert.equal(typeof rid.ok, 'number', JSON.stringify(rid));
    assert.deepEqual(await invoke(first, 'plugin:store|set', { rid: rid.ok, key: uuid, value: task }), {
      ok: null,
    });
    assert.equal(await closeAndExit(first), 0);
  } finally {
    await first.stop();
  }
  assert.equal(readFileSync(storeFile(first, 'tasks.json'), 'utf8'), storeText({ [uuid]: task }));

  const second = await start({ folders: first.folders });
  try {
    // Today is open in the calendar, so the stored task shows with its text.
    const contents = await waitFor(
      () => second.exec(`
        const texts = [...document.querySelectorAll('main textarea')].map((t) => t.value);
        return texts.length ? texts : null;`),
      { timeoutMs: 60000, what: 'the stored task in the calendar' },
    );
    assert.deepEqual(contents, [task.content]);
    assert.equal(await closeAndExit(second), 0);
  } finally {
    await second.stop();
  }
  // The subjects were read back, not seeded a second time.
  assert.deepEqual(
    Object.keys(JSON.parse(readFileSync(storeFile(first, 'subjects.json'), 'utf8'))),
    Object.keys(JSON.parse(subjectsText)),
  );
  assert.equal(readFileSync(storeFile(first, 'tasks.json'), 'utf8'), storeText({ [uuid]: task }));
});
