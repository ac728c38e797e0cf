import { EXPECTED_FAILURE } from './expectedFailure.js';

// The page leaves some failures unhandled by design, and tests provoke them on purpose. The
// runner counts every unhandled rejection as a fault unless another listener takes it, so this
// one drops the marked ones and throws every other again, where the runner reports it.
process.on('unhandledRejection', (reason) => {
  if (String(reason?.message ?? reason).includes(EXPECTED_FAILURE)) return;
  throw reason;
});
