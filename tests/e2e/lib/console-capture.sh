#!/bin/sh
# Run by planner-wrapper.sh in place of the planner: keeps the planner's standard output, where
# automation sessions write the page's console, line-buffered in a file the test reads while the
# planner runs (the web processes inherit both the output and the buffering).
exec stdbuf -oL -eL "$VELQUIST_E2E_REAL_BINARY" "$@" >>"$VELQUIST_E2E_CONSOLE_FILE"
