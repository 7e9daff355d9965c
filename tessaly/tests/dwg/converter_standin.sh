#!/bin/sh
# Stands in for a DWG converter program in the tests: converter_standin.sh <mode> <in> <out> [version] [record]
# copy: copies in to out (and writes the version argument to the record file when one is named);
# fail: exits with 3; none: leaves no output; binary: writes binary DXF; hang: never ends.
mode=$1 in=$2 out=$3
case $mode in
  copy)
    cp "$in" "$out" || exit 1
    [ -n "$5" ] && printf '%s' "$4" > "$5"
    exit 0 ;;
  fail) exit 3 ;;
  none) rm -f "$out"; exit 0 ;;
  binary) printf 'AutoCAD Binary DXF\r\n\032\000' > "$out"; exit 0 ;;
  hang) exec sleep 60 ;;
esac
exit 2
