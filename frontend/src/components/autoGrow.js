// This web view lacks field-sizing, so a text area is grown to its content by script:
// clear its height, read its scrollHeight, write that back. The read after the write
// forces a synchronous layout, so sizing the rows of a long list one by one laid the
// page out once per row. Every area asked for is sized in one pass instead, in a
// microtask once the code that asked is done and before anything is painted: all
// heights cleared, all scrollHeights read in the single layout the first read forces,
// all heights written.
const sizesItself = () => typeof CSS !== 'undefined' && CSS.supports?.('field-sizing', 'content');

const queued = new Set();
// The width each area had when it was last sized: its text wraps at that width.
const sizedAt = new WeakMap();

// While an area is measured at the height the stylesheet gives every text area (2em), its
// bottom margin holds the rest of the height it had, so that the page keeps its height: a page
// that shrank, even for that moment, would pull a window scrolled to its end up to the new end.
function flush() {
  const areas = [...queued];
  queued.clear();
  for (const area of areas) {
    const shown = area.style.height;
    area.style.height = '';
    if (shown) area.style.marginBottom = `calc(${shown} - 2em)`;
  }
  const heights = areas.map((area) => area.scrollHeight);
  for (const area of areas) sizedAt.set(area, area.clientWidth);
  areas.forEach((area, i) => {
    area.style.height = `${heights[i]}px`;
    area.style.marginBottom = '';
  });
}

export function grow(area) {
  if (!area || sizesItself()) return;
  if (!queued.size) queueMicrotask(flush);
  queued.add(area);
}

// An area sized at one width is wrong at any other: the window is resized, the stylesheet
// or the icon font arrives after the area was first sized, a neighbour in its row grows.
// One observer serves every area. It watches, for each, an element as wide as the area
// whose size does not follow the area's height: writing the height of an observed element
// from the observer's own callback would notify it again within the same frame, which the
// web view refuses and reports as an error.
let observer;
const areaOf = new Map();

function widthsChanged(entries) {
  for (const { target } of entries) {
    const area = areaOf.get(target);
    // Layout is clean while the observer runs, so reading a width costs nothing here.
    if (area && area.clientWidth !== sizedAt.get(area)) grow(area);
  }
}

export function growWithWidthOf(area, sameWidth) {
  if (!area || !sameWidth || sizesItself() || typeof ResizeObserver === 'undefined') return;
  observer ??= new ResizeObserver(widthsChanged);
  areaOf.set(sameWidth, area);
  observer.observe(sameWidth);
}

export function forget(area, sameWidth) {
  queued.delete(area);
  if (sameWidth && areaOf.delete(sameWidth)) observer.unobserve(sameWidth);
}
