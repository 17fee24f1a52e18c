#!/usr/bin/env bash
# Runs one benchmark under xvfb-run in a process group of its own, bounded in time, and
# ends the whole group afterwards so no program, driver, web process or fake outlives it.
# Usage: run-bench.sh BUILD_DIR SCRIPT TIME_LIMIT_S [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 script=$2 limit=$3
shift 3
for bin in quillmoor qm-fake-oms; do
  [ -x "$build/$bin" ] || { echo "no $build/$bin: ninja -C $build quillmoor qm-fake-oms" >&2; exit 2; }
done
[ -d "$here/../node_modules/ws" ] || { echo "missing $here/../node_modules: run npm ci in tests/e2e" >&2; exit 2; }
export QM_PROGRAM="$build/quillmoor"
# Loopback only: nothing here may reach another host.
export NO_PROXY='*' no_proxy='*'
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
setsid timeout -k 5 "$limit" xvfb-run -a -s "-screen 0 1920x1080x24" node "$here/$script" "$@" &
group=$!
trap 'kill -TERM -- "-$group" 2>/dev/null || true' INT TERM
status=0
wait "$group" || status=$?
kill -KILL -- "-$group" 2>/dev/null || true
exit "$status"
