// Renders the built front end in the real WebKitGTK web view (MiniBrowser driven by
// WebKitWebDriver) against a fake bridge, checks what happy-dom cannot compute, and
// leaves screenshots of the three pages. Run: xvfb-run -a npm run look (CTest runs it as
// frontend_look, on the X server that CTest runs under).
import http from 'node:http';
import { createServer } from 'node:net';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { Builder } from 'selenium-webdriver';

const root = fileURLToPath(new URL('../..', import.meta.url));
const shots = process.env.LOOK_OUT ?? join(tmpdir(), 'velquist-look');
const browser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
// A loaded machine may take long to start the driver, the browser or the page.
const patience = 60000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const port = await new Promise((resolve, reject) => {
  const probe = createServer();
  probe.once('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port: free } = probe.address();
    probe.close(() => resolve(free));
  });
});

const dist = mkdtempSync(join(tmpdir(), 'velquist-look-dist-'));
await build({ root, logLevel: 'warn', build: { outDir: dist, emptyOutDir: true } });

// Classic inline script: it runs before the page's module, as the host's bridge does.
const fakeBridge = `<script>(() => {
  const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10);
  // Another day of the current week, so that its tasks show as chips.
  const other = new Date().getUTCDay() === 0 ? -1 : 1;
  const task = (uuid, date, members) => ({ uuid, date, content: '', subject: '', done: false, attachments: {}, ...members });
  const long = 'Histoire-Géographie-Éducation morale et civique '.repeat(5).slice(0, 200);
  const fiche = { uuid: 'a2', name: 'Fiche_revision_Histoire_Geographie_' + 'x'.repeat(97) + '.pdf', type: 'application/pdf' };
  const files = {
    'settings.json': {},
    'subjects.json': { s1: { name: 'Maths', color: '#b90033' }, s2: { name: 'Latin', color: '#024db4' }, s3: { name: long, color: '#00b24d' } },
    'tasks.json': {
      t1: task('t1', day(0)),
      t2: task('t2', day(0), { subject: 'Maths', done: true, content: 'une\\ndeux\\ntrois' }),
      t3: task('t3', day(other), { subject: 'Latin', content: 'demain' }),
      t4: task('t4', day(other), { subject: 'Gone', attachments: { a1: { uuid: 'a1', name: 'rapport.pdf', type: 'application/pdf' } } }),
      t5: task('t5', day(0), { subject: long, content: 'Exercices 12 et 13 page 87\\nRelire la leçon', attachments: { a2: fiche } }),
    },
  };
  const paths = Object.keys(files);
  const file = (rid) => files[paths[rid - 1]] ?? {};
  const answers = {
    'plugin:store|load': ({ path }) => paths.indexOf(path) + 1,
    'plugin:store|entries': ({ rid }) => Object.entries(file(rid)),
    'plugin:store|get': ({ rid, key }) => (key in file(rid) ? [file(rid)[key], true] : [null, false]),
    'plugin:app|name': () => 'velquist',
    'plugin:app|version': () => '0.1.9',
  };
  let next = 1;
  class Channel { constructor(f) { this.id = next++; this.onmessage = f; } toJSON() { return '__CHANNEL__:' + this.id; } }
  window.__HOST_BRIDGE__ = { Channel, invoke: (cmd, args = {}) => Promise.resolve(answers[cmd]?.(args) ?? null) };
})();</script>`;

const types = { '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.png': 'image/png' };
const server = http
  .createServer((request, response) => {
    let path = join(dist, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!existsSync(path) || statSync(path).isDirectory()) path = join(dist, 'index.html');
    let body = readFileSync(path);
    const type = types[extname(path)] ?? 'text/html';
    if (type === 'text/html') body = body.toString().replace('<head>', `<head>${fakeBridge}`);
    response.writeHead(200, { 'Content-Type': type }).end(body);
  })
  .listen(0, 'localhost');
await new Promise((resolve) => server.on('listening', resolve));
const origin = `http://localhost:${server.address().port}`;

// The fake tasks sit on today and on another day of the same week, which the page reads at
// UTC (Monday to Sunday) whatever the machine's zone.
const webDriver = spawn('WebKitWebDriver', [`--port=${port}`], {
  stdio: 'ignore',
  env: { ...process.env, TZ: 'UTC' },
});
const stopped = () => {
  webDriver.kill();
  server.close();
  rmSync(dist, { recursive: true, force: true });
};
let driver;
try {
  for (const end = Date.now() + patience; ; await sleep(100)) {
    const up = await fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false);
    if (up) break;
    if (Date.now() > end) throw new Error('WebKitWebDriver did not start');
  }
  driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: browser, args: ['--automation'] },
    })
    .build();
} catch (error) {
  stopped();
  throw error;
}

const settled = 'return document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))';
const failures = [];
const expect = (what, actual, wanted) => {
  const ok = typeof wanted === 'function' ? wanted(actual) : actual === wanted;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}: ${JSON.stringify(actual)}`);
  if (!ok) failures.push(what);
};

// Every text area of today's editors at the height its text needs now, measured afresh; the height
// shown is put back before anything is drawn.
const notesFit = `return [...document.querySelectorAll('.day.today .Task textarea')].every((note) => {
    const shown = note.style.height;
    note.style.height = '';
    const need = note.scrollHeight;
    note.style.height = shown;
    return note.clientHeight === need;
  });`;
const resize = async (width, height) => {
  await driver.manage().window().setRect({ width, height });
  await driver.wait(async () => driver.executeScript('return innerWidth === arguments[0];', width), patience);
  await driver.executeScript(settled);
};

try {
  mkdirSync(shots, { recursive: true });
  await resize(800, 600);
  await driver.get(`${origin}/`);
  await driver.wait(async () => driver.executeScript("return !!document.querySelector('.Calendar .day.today .Task')"), patience);
  await driver.executeScript(settled);
  const calendar = await driver.executeScript(`
    const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
    const rows = document.querySelectorAll('.day.today .Task');
    return {
      path: location.pathname,
      font: [...document.fonts].map((f) => f.status),
      ligature: document.querySelector('.day .head .add').getBoundingClientRect().width / parseFloat(style('.day .head .add').fontSize),
      blankSelect: getComputedStyle(rows[0].querySelector('select')).boxShadow,
      emptyText: getComputedStyle(rows[0].querySelector('textarea')).boxShadow,
      unticked: getComputedStyle(rows[0].querySelector('input'), '::before').content,
      ticked: getComputedStyle(rows[1].querySelector('input'), '::before').content,
      tickedBar: getComputedStyle(rows[1]).boxShadow,
      wide: [document.documentElement.scrollWidth, innerWidth],
      subject: (() => {
        const select = rows[2].querySelector('select');
        const row = getComputedStyle(rows[2]);
        const track = (rows[2].clientWidth - parseFloat(row.paddingLeft) - parseFloat(row.paddingRight)) * 0.3;
        const { overflow, textOverflow } = getComputedStyle(select);
        return { bounded: select.getBoundingClientRect().width <= track + 0.5, cut: select.scrollWidth > select.clientWidth, overflow, textOverflow };
      })(),
      note: rows[2].querySelector('textarea').getBoundingClientRect().width,
      attachment: (() => {
        const [icon, name] = rows[2].querySelector('.attachment').children;
        const range = document.createRange();
        range.selectNodeContents(name);
        const lines = [...range.getClientRects()];
        const box = icon.getBoundingClientRect();
        const middle = (box.top + box.bottom) / 2;
        return { lines: lines.length, aligned: lines.every((line) => line.left === lines[0].left && line.left >= box.right),
          beside: middle > lines[0].top && middle < lines[0].bottom };
      })(),
      todayRing: style('.day.today').boxShadow,
      chips: [...document.querySelectorAll('.day.closed .tasks > .Task')].map((c) => getComputedStyle(c).backgroundColor),
    };`);
  expect('start address', calendar.path, '/Calendar');
  expect('icon font', calendar.font, (f) => f.length === 1 && f[0] === 'loaded');
  expect('icons are single ligature glyphs', calendar.ligature, (w) => Math.abs(w - 1) < 0.05);
  expect('blank subject ring', calendar.blankSelect, 'rgb(178, 128, 0) 0px 0px 0px 2px');
  expect('page as wide as the window', calendar.wide, ([page, window]) => page === window);
  // Drawn natively, the select would compute overflow visible and draw its whole name.
  expect('long subject cut in a bounded select', calendar.subject,
    (c) => c.bounded && c.cut && c.overflow === 'hidden' && c.textOverflow === 'ellipsis');
  expect('note beside a long subject', calendar.note, (w) => w >= 250);
  expect('long attachment name beside its icon', calendar.attachment, (a) => a.lines > 1 && a.aligned && a.beside);
  expect('empty text ring', calendar.emptyText, 'rgb(178, 128, 0) 0px 0px 0px 2px');
  expect('unticked glyph', calendar.unticked, '"check_box_outline_blank"');
  expect('ticked glyph', calendar.ticked, '"check_box"');
  expect('ticked bar', calendar.tickedBar, 'rgb(128, 128, 128) 18px 0px 0px 0px inset');
  expect('text areas fit their text', await driver.executeScript(notesFit), true);
  expect('today ring', calendar.todayRing, 'rgb(40, 44, 52) 0px 0px 0px 3px, rgb(178, 128, 0) 0px 0px 0px 5px');
  expect('chips', calendar.chips, (c) => c.join() === 'rgb(2, 77, 180),rgb(128, 128, 128)');
  writeFileSync(join(shots, 'calendar.png'), await driver.takeScreenshot(), 'base64');
  for (const [width, height] of [[600, 500], [800, 600]]) {
    await resize(width, height);
    expect(`text areas fit their text at ${width}x${height}`, await driver.executeScript(notesFit), true);
  }

  await driver.executeScript("document.querySelectorAll('nav a')[1].click()");
  await driver.wait(async () => driver.executeScript("return !!document.querySelector('.Tasklist')"), patience);
  await driver.executeScript(settled);
  expect('open tasks', await driver.executeScript("return document.querySelectorAll('.Tasklist .Task').length"), 4);
  writeFileSync(join(shots, 'tasks.png'), await driver.takeScreenshot(), 'base64');

  await driver.executeScript("document.querySelectorAll('nav a')[2].click()");
  await driver.wait(async () => driver.executeScript("return document.querySelectorAll('.setting .data')[2]?.textContent === 'à jour'"), patience);
  await driver.executeScript("document.querySelector('.subject .material-symbols').click()");
  await driver.executeScript(settled);
  const picker = await driver.executeScript(`
    const layer = document.querySelector('body > .layer');
    return { above: getComputedStyle(layer).zIndex, columns: getComputedStyle(layer.querySelector('.content')).gridTemplateColumns.split(' ').length };`);
  expect('picker above the page', picker.above, '1000');
  expect('picker columns', picker.columns, 8);
  writeFileSync(join(shots, 'settings.png'), await driver.takeScreenshot(), 'base64');
} finally {
  await driver.quit();
  stopped();
}
console.log(`screenshots in ${shots}`);
process.exit(failures.length ? 1 : 0);
