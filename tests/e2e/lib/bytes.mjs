// Deterministic bytes: xorshift32 words from a seed. The function is self-contained, so its
// source can be sent to the page to make the very same bytes there.
export function xorshiftBytes(byteLength, seed = 0) {
  const words = new Uint32Array(byteLength / 4);
  let x = (0x9e3779b9 ^ Math.imul(seed + 1, 0x85ebca6b)) >>> 0 || 1;
  for (let i = 0; i < words.length; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    words[i] = x;
  }
  return new Uint8Array(words.buffer);
}
