// Run in the planner after the start mark, with 10,000 tasks in "tasks.json" and a copy of that
// file as "bench-tasks.json": a cold load of the copy, then the week calendar and the open-task
// list drawn afresh, three times each.
//
// Every draw starts from the settings page, which holds no task, so that a figure is the drawing
// of its own view and not also the teardown of the view before it: from the click on the link to
// two animation frames after the view's content is in the document (the first frame lays it out,
// the second comes after that frame is painted). Half a second on the settings page before each
// draw lets the page's own requests be answered and the work left by the page before run out.
const invoke = window.__HOST_BRIDGE__.invoke;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const appear = (sel) =>
  new Promise((resolve) => {
    if (document.querySelector(sel)) return resolve();
    const o = new MutationObserver(() => {
      if (document.querySelector(sel)) {
        o.disconnect();
        resolve();
      }
    });
    o.observe(document, { childList: true, subtree: true });
  });
const go = async (link, sel) => {
  if (document.querySelector(sel)) throw new Error(`${sel} is drawn before the click on ${link}`);
  const t = performance.now();
  document.querySelector(`a[href="${link}"]`).click();
  await appear(sel);
  await frames();
  return performance.now() - t;
};
// The planner's own Tasks store (pinia's public state), to know when its load is over.
const plannerTasks = () =>
  document.getElementById('app').__vue_app__.config.globalProperties.$pinia.state.value.Tasks?.tasks;

// The planner loads tasks.json while its first page is drawn; nothing is timed before that load
// and the redraw it causes are over, so that they do not run inside a measure.
await appear('.Calendar .content > .day');
while (!(plannerTasks()?.size > 0)) await frames();
await frames();
const inStore = plannerTasks().size;

const t = performance.now();
const rid = await invoke('plugin:store|load', { path: 'bench-tasks.json' });
const loaded = performance.now() - t;
// Held to the end: dropped here, the copy's 10,000 records would be garbage collected in the
// middle of the draws, and that is the benchmark's own cost, not the planner's.
const entries = await invoke('plugin:store|entries', { rid });
const load = performance.now() - t;

const list = [];
const calendar = [];
let listedOpen = 0;
let listed = 0;
const settle = async () => {
  await go('/Settings', '.settings');
  await pause(500);
};
// The calendar first: leaving a list of thousands of editors leaves garbage whose collection
// would land in the draws after it, and the figure is the calendar's drawing, not that.
await settle();
for (let i = 0; i < 3; i++) {
  calendar.push(await go('/Calendar', '.Calendar .content > .day'));
  listed = document.querySelectorAll('.Calendar .content > .day .tasks > .Task').length;
  await settle();
}
for (let i = 0; i < 3; i++) {
  list.push(await go('/Tasks', '.Tasklist .content > *'));
  listedOpen = document.querySelectorAll('.Tasklist .Task').length;
  await settle();
}
return { load, loaded, entries: entries.length, inStore, list, calendar, listed, listedOpen };
