#!/bin/sh
# End-to-end tests of the windowed program, driven through WebKitWebDriver under Xvfb.
# Usage: tests/e2e/run.sh BUILD_DIR
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BUILD_DIR=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
QM_PROGRAM="$BUILD_DIR/quillmoor"
if [ ! -x "$QM_PROGRAM" ]; then
  echo "no program at $QM_PROGRAM" >&2
  exit 2
fi
export QM_PROGRAM
# The loopback fakes of the front-end tests need their own packages.
if [ ! -d "$HERE/node_modules/ws" ]; then
  echo "missing $HERE/node_modules: run npm ci in $HERE" >&2
  exit 2
fi
# Loopback only: nothing here may reach another host.
export NO_PROXY='*' no_proxy='*'
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-concurrency=1 "$HERE"/*.test.mjs
