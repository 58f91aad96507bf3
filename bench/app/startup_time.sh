#!/usr/bin/env bash
# Start-up time of the shipped program, from launch to "Main UI displayed", median of N runs.
# Usage: bench/app/startup_time.sh [BUILD_DIR] [RUNS]   (needs xvfb-run; uses a throw-away copy of data/)
set -euo pipefail
build="${1:-build}"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/bin/skelvane" "$build/bin/libduckdb.so" "$work/" 2>/dev/null || cp "$build/bin/skelvane" "$work/"
mkdir -p "$work/data"
cp "$(dirname "$0")/../../data/config.json" "$(dirname "$0")/../../data/logo.png" "$work/data/"
cat > "$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
exe="$1"
log="$(dirname "$exe")/run.log"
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
