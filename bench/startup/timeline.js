// Where the page's part of the start goes: the navigation, paints and every bridge call, in page
// time (milliseconds since the page's time origin).
const r = (e) => ({ name: e.name.slice(0, 80), start: Math.round(e.startTime), ms: Math.round(e.duration) });
return {
  origin: performance.timeOrigin,
  entries: performance.getEntries().map(r),
  calls: window.__probeTrace ?? [],
  now: Math.round(performance.now()),
};
