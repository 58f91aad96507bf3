#!/usr/bin/env bash
# Throughput of `skelvane-cli decode nmea` and `decode ais` on 1,000,000 lines each, timed for the
# whole process (start-up, reading standard input, decoding, writing the JSON lines).
#
#   bench/cli/decode_throughput.sh path/to/skelvane-cli [lines]
#
# The inputs are generated in a scratch folder (removed at the end): a mixed instrument stream
# (VHW, VWT, MWV, GLL, HDG, RMC, XDR and an undecodable ZDA) and a mixed AIS stream (single-
# sentence position reports and two-sentence static reports).
set -euo pipefail

cli=${1:?usage: $0 path/to/skelvane-cli [lines]}
lines=${2:-1000000}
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

run() {
  local kind=$1 input=$2
  local start end
  start=$(date +%s.%N)
  "$cli" decode "$kind" < "$input" > "$work/out.jsonl"
  end=$(date +%s.%N)
  local out_lines
  out_lines=$(wc -l < "$work/out.jsonl")
  awk -v k="$kind" -v n="$lines" -v o="$out_lines" -v a="$start" -v b="$end" \
    'BEGIN { t = b - a; printf "decode %-4s %d lines in %.2f s: %.0f lines/s (%d output lines)\n", k, n, t, n / t, o }'
}

run nmea "$work/nmea.txt"
run ais "$work/ais.txt"
