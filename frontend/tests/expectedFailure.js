// Marks failures that tests provoke on purpose and that the page leaves unhandled
// by design, so the runner does not count them as faults.
export const EXPECTED_FAILURE = '[expected test failure]';
