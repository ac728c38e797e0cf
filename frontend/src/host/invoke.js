// The host injects its bridge before any page script runs; reading it lazily lets
// tests install a fake one before they call anything.
function bridge() {
  const found = window.__HOST_BRIDGE__;
  if (!found) throw new Error('the host bridge is missing');
  return found;
}

// Never throws into the caller: every failure, a missing bridge included, is a rejection.
export function invoke(cmd, args = {}, options = {}) {
  return new Promise((resolve, reject) => {
    bridge().invoke(cmd, args, options).then(resolve, reject);
  });
}

// A host-to-page message stream; the bridge's own class serialises itself as
// "__CHANNEL__:<id>" inside the arguments.
export class Channel {
  constructor(onmessage) {
    const BridgeChannel = bridge().Channel;
    return new BridgeChannel(onmessage);
  }
}
