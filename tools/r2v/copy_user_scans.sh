#!/usr/bin/env bash
# Copies the scans users met trouble with (300 dpi A4 pages, G4, a few kilobytes each)
# into testdata: the arc pages for the recognition tests, the turned grid pages for the
# batch converter's deskew tests.
#
# usage: tools/r2v/copy_user_scans.sh [SCANS_FOLDER]   (default ../shared/repro/scans)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scans=${1:-$root/../shared/repro/scans}
for name in kin13-clean-arcs-lost-with-gap noisy-skewed-arc-lost-with-gap noisy-skewed-d-arc-crossed-by-line; do
  install -m 644 "$scans/$name.tif" "$root/testdata/r2v/$name.tif"
done
for name in grid-34mm-turned grid-34mm-strokes-turned; do
  install -m 644 "$scans/$name.tif" "$root/testdata/plenmarch/$name.tif"
done
