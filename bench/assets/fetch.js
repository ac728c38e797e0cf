// Each asset fetched from the page's own origin, whole, 20 times after 3 warm-up fetches; the
// median time per asset. ASSETS comes from the runner.
const median = (a) => a.sort((x, y) => x - y)[a.length >> 1];
const out = {};
for (const path of ASSETS) {
  const times = [];
  for (let i = 0; i < 23; i++) {
    const t = performance.now();
    await (await fetch(path, { cache: 'no-store' })).arrayBuffer();
    if (i >= 3) times.push(performance.now() - t);
  }
  out[path] = median(times);
}
return out;
