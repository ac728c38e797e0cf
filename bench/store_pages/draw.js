// Run in the planner after the start mark, with 10,000 tasks in "tasks.json" and a copy of that
// file as "bench-tasks.json": a cold load of the copy, then the open-task list and the week
// calendar drawn afresh, three times each.
const invoke = window.__HOST_BRIDGE__.invoke;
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
const drawn = async (link, sel) => {
  const t = performance.now();
  document.querySelector(`a[href="${link}"]`).click();
  await appear(sel);
  await frames();
  return performance.now() - t;
};
await appear('.Calendar .day');
await frames();
let t = performance.now();
const rid = await invoke('plugin:store|load', { path: 'bench-tasks.json' });
const loaded = performance.now() - t;
const entries = await invoke('plugin:store|entries', { rid });
const load = performance.now() - t;
const list = [];
let listedOpen = 0;
const calendar = [];
for (let i = 0; i < 3; i++) {
  list.push(await drawn('/Tasks', '.Tasklist'));
  listedOpen = document.querySelectorAll('.Tasklist .Task').length;
  calendar.push(await drawn('/Calendar', '.Calendar'));
}
const listed = document.querySelectorAll('.Calendar .Task').length;
return { load, loaded, entries: entries.length, list, calendar, listed, listedOpen };
