#!/usr/bin/env bash
# Throughput of `skelvane-cli decode nmea` and `decode ais` on 1,000,000 lines each, timed for the
# whole process (start-up, reading standard input, decoding, writing the JSON lines), pinned to
# one core when taskset is there. Wall time and CPU time (user + system) are both reported: on a
# shared machine the CPU time is the steadier figure.
#
#   bench/cli/decode_throughput.sh path/to/skelvane-cli [lines] [--peers]
#
# --peers also times, on the same inputs, a Python NMEA library writing JSON lines (python3-nmea2)
# and a C AIS decoder writing JSON (gpsdecode -j, from gpsd-clients), when they are installed.
#
# The inputs are generated in a scratch folder (removed at the end): a mixed instrument stream
# (VHW, VWT, MWV, GLL, HDG, RMC, XDR and an undecodable ZDA) and a mixed AIS stream (single-
# sentence position reports and two-sentence static reports).
set -euo pipefail

cli=${1:?usage: $0 path/to/skelvane-cli [lines] [--peers]}
lines=1000000
peers=0
for arg in "${@:2}"; do
  case $arg in
    --peers) peers=1 ;;
    *) lines=$arg ;;
  esac
done
pin=()
command -v taskset > /dev/null && pin=(taskset -c 0)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$lines" 'BEGIN {
  s[0] = "$IIVHW,210.0,T,208.0,M,6.50,N,12.04,K*68"
  s[1] = "$IIVWT,045.0,R,12.0,N,6.2,M,22.2,K*4B"
  s[2] = "$IIMWV,030.5,R,14.2,N,A*0C"
  s[3] = "$GPGLL,4916.45,N,12311.12,W,225444,A*31"
  s[4] = "$IIHDG,123.4,,,,*00"
  s[5] = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"
  s[6] = "$IIXDR,A,-2.5,D,ROLL,A,1.2,D,PITCH*00"
  s[7] = "$GPZDA,201530.00,04,07,2002,00,00*60"
  for (i = 0; i < n; i++) print s[i % 8]
}' > "$work/nmea.txt"

awk -v n="$lines" 'BEGIN {
  s[0] = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C"
  s[1] = "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C"
  s[2] = "!AIVDM,2,2,1,A,88888888880,2*25"
  s[3] = "!AIVDM,1,1,,B,C5N3SRgPEnJGEBT>NhWAwwo862PaLELTBJ:V00000000S0D:R220,0*0B"
  for (i = 0; i < n; i++) print s[i % 4]
}' > "$work/ais.txt"

# timed label input command...: one line of wall and CPU time for the command on the input.
timed() {
  local label=$1 input=$2
  shift 2
  local TIMEFORMAT='%R %U %S' real user sys
  read -r real user sys < <({ time "${pin[@]}" "$@" < "$input" > "$work/out.jsonl" 2> /dev/null; } 2>&1)
  local out_lines
  out_lines=$(wc -l < "$work/out.jsonl")
  awk -v k="$label" -v n="$lines" -v o="$out_lines" -v r="$real" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
    'BEGIN { printf "%s %d lines in %.2f s: %.0f lines/s (%d output lines)\n%s cpu %.2f s: %.0f lines/s\n", k, n, r, n / r, o, k, c, n / c }'
}

timed "decode nmea" "$work/nmea.txt" "$cli" decode nmea
timed "decode ais " "$work/ais.txt" "$cli" decode ais

if [[ $peers == 1 ]]; then
  if /usr/bin/python3 -c 'import pynmea2' 2> /dev/null; then
    cat > "$work/pynmea_json.py" << 'PY'
import json, sys
import pynmea2
for line in sys.stdin:
    try:
        msg = pynmea2.parse(line.strip())
        sys.stdout.write(json.dumps({f[1]: getattr(msg, f[1]) for f in msg.fields}, default=str) + "\n")
    except Exception:
        sys.stdout.write("null\n")
PY
    timed "peer pynmea2" "$work/nmea.txt" /usr/bin/python3 "$work/pynmea_json.py"
  else
    echo "peer pynmea2: not installed (python3-nmea2)"
  fi
  if command -v gpsdecode > /dev/null; then
    timed "peer gpsdecode" "$work/ais.txt" gpsdecode -j
  else
    echo "peer gpsdecode: not installed (gpsd-clients)"
  fi
fi