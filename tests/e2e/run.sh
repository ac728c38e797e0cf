#!/usr/bin/env bash
# End-to-end tests in the real window under a private X server.
# Usage: tests/e2e/run.sh <path to the velquist executable> [node --test arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export VELQUIST_BINARY="$(realpath "${1:?path to velquist}")"
shift
export LANG=C.UTF-8
# One test file at a time: each session starts its own web processes.
exec xvfb-run -a -s "-screen 0 1024x768x24" \
  node --test --test-concurrency=1 "$@" "$here"/*.test.mjs
