// Run in the page after the start mark; `call` and `writeAttachment` come from the contestant's
// prelude. Answers are awaited whole, as the planner's own calls await them.
for (let i = 0; i < 200; i++) await call();
const seqCount = 1000;
let t = performance.now();
for (let i = 0; i < seqCount; i++) await call();
const sequential = seqCount / ((performance.now() - t) / 1000);
t = performance.now();
await Promise.all(Array.from({ length: 1000 }, () => call()));
const inFlight = 1000 / ((performance.now() - t) / 1000);
let write = null;
if (typeof writeAttachment === 'function') {
  const size = 64 * 1024 * 1024;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  write = await writeAttachment(bytes);
}
return { sequential, inFlight, write };
