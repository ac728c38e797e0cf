// One upload announced at 1 GiB of which only the first part, PART_MIB MiB (set by the runner's
// prelude), is sent, as a page that goes away in the middle of an upload leaves it. The part goes
// with the page's own key, taken from one of its calls. Pauses as in write.js.
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const now = () => performance.timeOrigin + performance.now();
const realFetch = window.fetch;
let key = null;
window.fetch = (url, init) => {
  key = new Headers(init.headers).get('X-Bridge-Key');
  return realFetch(url, init);
};
await window.__HOST_BRIDGE__.invoke('greet', { name: 'bench' });
window.fetch = realFetch;
const part = new Uint8Array(PART_MIB * MiB);
for (let i = 0; i < part.length; i += 4096) part[i] = i & 255;
await sleep(1500);
const start = now();
const answer = await realFetch(`bridge://localhost/${encodeURIComponent('plugin:fs|write_file')}`, {
  method: 'POST',
  body: part,
  headers: {
    'Content-Type': 'application/octet-stream',
    'X-Bridge-Callback': '1',
    'X-Bridge-Error': '2',
    'X-Bridge-Key': key,
    'X-Bridge-Body': `77 0 ${1024 * MiB}`,
    path: 'attachments%2Fannounced.bin',
    options: '{"baseDir":14}',
  },
});
const end = now();
await sleep(3000);
return { start, end, after: now(), status: answer.headers.get('X-Bridge-Status') };
