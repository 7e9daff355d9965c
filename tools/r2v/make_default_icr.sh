#!/bin/sh
# Regenerates resources/default.icr, the classifier the built-in character recognition
# starts with, from the Latin and Japanese faces of the making set (scripts/setup installs
# them). Never edit the file by hand.
# usage: tools/r2v/make_default_icr.sh [BUILD_TREE]   (default: build-test)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tree=${1:-$root/build-test}
cmake --build "$tree" --target make_default_icr -j 2
QT_QPA_PLATFORM=offscreen "$tree/bin/make_default_icr" "$root/resources/default.icr"
