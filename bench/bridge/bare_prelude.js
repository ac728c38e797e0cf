const call = () =>
  fetch('/noop', { method: 'POST', body: JSON.stringify({ name: 'bench' }) }).then((r) =>
    r.arrayBuffer(),
  );
// The same 64 MiB body handed to the host as one request that does nothing with it.
const writeAttachment = async (bytes) => {
  const t = performance.now();
  await fetch('/noop', { method: 'POST', body: bytes }).then((r) => r.arrayBuffer());
  return { ms: performance.now() - t, path: null };
};
