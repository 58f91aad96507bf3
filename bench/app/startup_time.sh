#!/usr/bin/env bash
# Start-up time of the shipped program, from launch to "Main UI displayed", median of N runs.
# Usage: bench/app/startup_time.sh [BUILD_DIR] [RUNS] [DATA]   (needs xvfb-run; uses a throw-away
# copy of data/, with the files of the folder DATA laid over it when given: large inventories from
# `start_up_large_inventories_bench --write-data DIR`, DATA being DIR/ais or DIR/sails)
set -euo pipefail
build="${1:-build}"
runs="${2:-9}"
seed="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/bin/skelvane" "$build/bin/libduckdb.so" "$work/" 2>/dev/null || cp "$build/bin/skelvane" "$work/"
mkdir -p "$work/data"
cp "$(dirname "$0")/../../data/config.json" "$(dirname "$0")/../../data/logo.png" "$work/data/"
if [ -n "$seed" ]; then cp -r "$seed"/. "$work/data/"; fi
cat > "$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
exe="$1"
log="$(dirname "$exe")/run.log"
# Emptied here: the launch below redirects in a child that may not have run yet when the first
# look finds the previous run's line.
: >"$log"
start=$(date +%s%N)
"$exe" --log console >"$log" 2>&1 &
pid=$!
until grep -q "Main UI displayed" "$log" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { echo "failed"; exit 1; }
  sleep 0.005
done
echo $(( ($(date +%s%N) - start) / 1000000 ))
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$work/measure.sh"
times=()
for _ in $(seq "$runs"); do
  times+=("$(xvfb-run -a "$work/measure.sh" "$work/skelvane" | tail -n 1)")
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "runs: ${times[*]} ms"
echo "median: ${sorted[$((runs / 2))]} ms"
