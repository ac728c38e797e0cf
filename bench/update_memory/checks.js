// One update check, then nineteen more, against a manifest at the size limit (the runner points
// the test build at it), with pauses for the runner to read the host's memory between them. The
// runner samples the host's memory meanwhile and places the checks by the instants this returns.
const invoke = window.__HOST_BRIDGE__.invoke;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const now = () => performance.timeOrigin + performance.now();
const check = async () => {
  const offer = await invoke('plugin:updater|check', {});
  if (!offer || offer.version !== '0.2.0') throw new Error('no offer: ' + JSON.stringify(offer));
};
await sleep(1500);
const before = now();
await check();
const one = now();
await sleep(1500);
const more = now();
for (let i = 1; i < 20; i += 1) await check();
const twenty = now();
await sleep(1500);
return { before, one, more, twenty, end: now() };
