#!/usr/bin/env bash
# The way to convert an archive on several cores: split the scans into four lists and run
# them at once with GNU parallel, each plenmarch with its own settings folder. Every
# output must equal, byte for byte, what one run over the whole list writes.
#   parallel_test.sh <plenmarch> <folder of scans>
set -euo pipefail
plenmarch=$1 scans=$2
fail() {
  echo "parallel test: $*" >&2
  exit 1
}
command -v parallel >/dev/null || fail "GNU parallel is missing (Debian's package parallel): run scripts/setup"
ls "$scans"/scan_200_*.tif "$scans"/scan_300_*.tif >/dev/null 2>&1 || fail "no scans in '$scans': the r2vscans fixture did not run"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QUILLARCH_HOME
export HOME=$tmp XDG_DATA_HOME=$tmp/data
mkdir -p "$tmp/in" "$tmp/one" "$tmp/four"
cp "$scans"/scan_200_*.tif "$scans"/scan_300_*.tif "$tmp/in/"
printf '[RAST_EDIT]\nHORIVERT=ON\nFILTER=ON\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\nGAP=ON\n' >"$tmp/params.ini"
# A list file of the scans named on standard input, for the output folder $1.
write_list() {
  echo '[INPUTFILES]'
  awk '{ printf "File%d=%s\n", NR - 1, $0 }'
  echo '[OUTPUTPATH]'
  echo "OUTPATH=$1"
}

ls "$tmp"/in/*.tif | write_list "$tmp/one" >"$tmp/all.lst"
XDG_CONFIG_HOME=$tmp/config-one "$plenmarch" "$tmp/params.ini" "$tmp/all.lst" </dev/null 2>"$tmp/one.log" ||
  { cat "$tmp/one.log" >&2; fail "the single run failed"; }

ls "$tmp"/in/*.tif | split -n r/4 - "$tmp/part."
for part in "$tmp"/part.??; do write_list "$tmp/four" <"$part" >"$part.lst"; done
parallel --halt now,fail=1 "XDG_CONFIG_HOME=$tmp/config-{#} $plenmarch $tmp/params.ini {} </dev/null 2>{}.log" \
  ::: "$tmp"/part.??.lst || { cat "$tmp"/part.*.log >&2; fail "a parallel run failed"; }
[ "$(ls "$tmp"/part.??.lst | wc -l)" -eq 4 ] || fail "the scans were not split into four lists"

[ "$(ls "$tmp/one" | wc -l)" -eq 12 ] || fail "the single run wrote $(ls "$tmp/one" | wc -l) files, not 12"
diff -r "$tmp/one" "$tmp/four" >&2 || fail "the four parallel runs wrote other files than the single run"
echo "parallel test: four lists at once wrote what one run writes ($(ls "$tmp/one" | wc -l) files)"
