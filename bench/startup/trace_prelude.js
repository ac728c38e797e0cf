// Records every request the page's fetch makes during the start, bridge calls included (the
// bridge sends each call through window.fetch): address, page time sent and answered.
window.__probeTrace = [];
{
  const original = window.fetch;
  window.fetch = function (input, init) {
    const entry = { url: String(input).slice(0, 60), start: Math.round(performance.now()) };
    window.__probeTrace.push(entry);
    const p = original.call(this, input, init);
    p.then(
      () => (entry.end = Math.round(performance.now())),
      () => (entry.end = -Math.round(performance.now())),
    );
    return p;
  };
}
