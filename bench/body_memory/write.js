// One attachment write of BODY_MIB MiB (set by the runner's prelude), with a pause before it for
// the host to settle and one after it for the host to give its memory back. The runner samples
// the host's memory meanwhile and places the write by the instants this returns.
const invoke = window.__HOST_BRIDGE__.invoke;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const now = () => performance.timeOrigin + performance.now();
const size = BODY_MIB * 1024 * 1024;
const bytes = new Uint8Array(size);
for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
const dir = `attachments/${crypto.randomUUID()}`;
await invoke('plugin:fs|mkdir', { path: dir, options: { baseDir: 14, recursive: true } });
await sleep(1500);
const start = now();
await invoke('plugin:fs|write_file', bytes, {
  headers: { path: encodeURIComponent(`${dir}/big.bin`), options: '{"baseDir":14}' },
});
const end = now();
await sleep(3000);
return { start, end, after: now(), path: `${dir}/big.bin` };
