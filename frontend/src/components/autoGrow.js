// This web view lacks field-sizing, so a text area is grown to its content by script:
// clear its height, read its scrollHeight, write that back. The read after the write
// forces a synchronous layout, so sizing the rows of a long list one by one laid the
// page out once per row. Every area asked for is sized in one pass instead, in a
// microtask once the code that asked is done and before anything is painted: all
// heights cleared, all scrollHeights read in the single layout the first read forces,
// all heights written.
const sizesItself = () => typeof CSS !== 'undefined' && CSS.supports?.('field-sizing', 'content');

const queued = new Set();
// Areas mounted before the stylesheet applied; they are sized again once it has.
const beforeLoad = new Set();

function flush() {
  const areas = [...queued];
  queued.clear();
  for (const area of areas) area.style.height = '';
  const heights = areas.map((area) => area.scrollHeight);
  areas.forEach((area, i) => {
    area.style.height = `${heights[i]}px`;
  });
}

export function grow(area) {
  if (!area || sizesItself()) return;
  if (!queued.size) queueMicrotask(flush);
  queued.add(area);
}

function onLoad() {
  for (const area of beforeLoad) grow(area);
  beforeLoad.clear();
}

export function growOnceLoaded(area) {
  if (!area || document.readyState === 'complete') return;
  if (!beforeLoad.size) window.addEventListener('load', onLoad, { once: true });
  beforeLoad.add(area);
}

export function forget(area) {
  queued.delete(area);
  beforeLoad.delete(area);
}
