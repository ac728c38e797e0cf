// Each asset fetched from the page's own origin, whole: 3 warm-up fetches, then the mean over
// 20 fetches in a row (the page's clock is coarse). ASSETS comes from the runner.
const out = {};
for (const path of ASSETS) {
  const get = async () => (await fetch(path, { cache: 'no-store' })).arrayBuffer();
  for (let i = 0; i < 3; i++) await get();
  const t = performance.now();
  for (let i = 0; i < 20; i++) await get();
  out[path] = (performance.now() - t) / 20;
}
return out;
