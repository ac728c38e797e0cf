// Run in the page after the start mark; `call` and `writeAttachment` come from the contestant's
// prelude. Answers are awaited whole, as the planner's own calls await them.
for (let i = 0; i < 200; i++) await call();
const seqCount = 1000;
let t = performance.now();
for (let i = 0; i < seqCount; i++) await call();
const sequential = seqCount / ((performance.now() - t) / 1000);
// One batch of 1,000 is over in about 100 ms, and the first one also warms the page's code up:
// the median of five batches.
const batches = [];
for (let round = 0; round < 5; round++) {
  t = performance.now();
  await Promise.all(Array.from({ length: 1000 }, () => call()));
  batches.push(1000 / ((performance.now() - t) / 1000));
}
const inFlight = batches.sort((a, b) => a - b)[2];
let write = null;
if (typeof writeAttachment === 'function') {
  const size = 64 * 1024 * 1024;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  write = await writeAttachment(bytes);
}
return { sequential, inFlight, write };
