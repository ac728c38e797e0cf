#!/bin/sh
# Started by WebKitWebDriver in place of the planner: runs it and keeps its exit code, which the
# driver itself never reports.
"$VELQUIST_E2E_BINARY" "$@"
code=$?
echo "$code" > "$VELQUIST_E2E_EXIT_FILE"
exit "$code"
