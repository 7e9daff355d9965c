#!/usr/bin/env bash
# cmake --install into a fresh prefix, then the installed programs as a user runs them
# from there with a fresh home: their versions, and plenmarch converting the bundled
# scan to a raster and a DXF (through the installed mevrand) with only the prefix's data,
# its settings under $XDG_CONFIG_HOME and no lock file left.
#   install_test.sh <build tree> <source tree>
set -euo pipefail
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
  cat "$tmp/install.log" >&2
  fail "cmake --install failed (are quillarc, plenmarch and mevrand built?)"
}
for f in bin/quillarc bin/plenmarch bin/mevrand bin/libtiffhold.so share/quillarch/default.cnv share/quillarch/ui/dialogs.txt \
  share/quillarch/plenmarch/dialogs.txt share/quillarch/plenmarch/Plenhelp.html \
  share/applications/quillarc.desktop; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ -d "$prefix/share/quillarch/defaults" ] || fail "share/quillarch/defaults was not installed"
grep -q '^Exec=quillarc' "$prefix/share/applications/quillarc.desktop" || fail "the desktop entry does not start quillarc"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/quillarc.desktop" || fail "the desktop entry is not valid"
fi

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
unset QUILLARCH_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
for program in quillarc plenmarch mevrand; do
  "$prefix/bin/$program" --version | grep -q "^$program (Quillarch) " || fail "$program --version"
  "$prefix/bin/$program" --help | grep -qi "usage: $program" || fail "$program --help"
done

mkdir -p "$tmp/in" "$tmp/out"
cp "$source/testdata/plenmarch/sample.tif" "$tmp/in/sample.tif"
printf '[RAST_EDIT]\nHORIVERT=ON\nFILTER=ON\nVECT=ON\n[VECT_EDIT]\nOUTTYPE=0\nCNVMODE=0\n' >"$tmp/params.ini"
printf '[INPUTFILES]\nFile0=%s\n[OUTPUTPATH]\nOUTPATH=%s\n' "$tmp/in/sample.tif" "$tmp/out" >"$tmp/list.lst"
(cd "$tmp" && "$prefix/bin/plenmarch" params.ini list.lst </dev/null 2>"$tmp/errors") || {
  cat "$tmp/errors" >&2
  fail "the installed plenmarch did not convert the sample"
}
[ -s "$tmp/out/sample.tif" ] && [ -s "$tmp/out/sample.dxf" ] || fail "no raster and DXF in $tmp/out"
[ -d "$XDG_CONFIG_HOME/Quillarch/Tavin/QLMaster" ] || fail "no settings folder under \$XDG_CONFIG_HOME"
[ ! -e "$XDG_DATA_HOME/Quillarch" ] || fail "settings were written under \$XDG_DATA_HOME"
[ -z "$(find "$HOME" -name '*.lock')" ] || fail "lock files were left: $(find "$HOME" -name '*.lock')"
echo "install test: installed and converted the sample from $prefix"
