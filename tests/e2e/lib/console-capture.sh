#!/bin/sh
# Run by planner-wrapper.sh in place of the planner: keeps everything the planner and its web
# processes write (automation sessions write the page's console there) line-buffered in a file
# that the test reads while the planner runs.
exec stdbuf -oL -eL "$VELQUIST_E2E_REAL_BINARY" "$@" >>"$VELQUIST_E2E_CONSOLE_FILE" 2>&1
