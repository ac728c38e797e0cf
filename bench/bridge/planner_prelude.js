const invoke = window.__HOST_BRIDGE__.invoke;
const call = () => invoke('greet', { name: 'bench' });
const writeAttachment = async (bytes) => {
  const dir = `attachments/${crypto.randomUUID()}`;
  await invoke('plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } });
  const t = performance.now();
  await invoke('plugin:fs|write_file', bytes, {
    headers: { path: encodeURIComponent(`${dir}/bench.bin`), options: '{"baseDir":14}' },
  });
  return { ms: performance.now() - t, path: `${dir}/bench.bin` };
};
