#!/usr/bin/env bash
# The desktop files as the desktop's own tools read them: the menu entry, the metainfo
# and the MIME package validate; installed into a scratch prefix, the MIME database
# built there gives a locked file, a locked folder, a renamed locked file and a plain
# file their types; the file managers' actions parse and run the right commands.
#   desktop_check.sh SOURCE-DIR BUILD-DIR PYTHON3
set -euo pipefail
source_dir=$1 build_dir=$2 python=$3
cli=$build_dir/bin/mirolvanta-cli
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "desktop_check: $*" >&2; exit 1; }

# Hints are advice, but warnings and errors are not allowed.
out=$(desktop-file-validate "$source_dir/resources/mirolvanta.desktop") || fail "desktop entry: $out"
[[ -z $out ]] || fail "desktop entry: $out"
appstreamcli validate --no-net --pedantic "$source_dir/resources/io.github.mirolvanta.Mirolvanta.metainfo.xml" \
  || fail "metainfo does not validate"
xmllint --noout "$source_dir/resources/mime/mirolvanta.xml" "$source_dir/resources/filemanagers/thunar/uca.xml"

prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for size in 16 22 24 32 48 64 128 256; do
  for icon in apps/mirolvanta mimetypes/application-x-mirolvanta; do
    png=$prefix/share/icons/hicolor/${size}x${size}/$icon.png
    [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "$png is not a $size-pixel PNG"
  done
done
# It notes that the prefix is not on the search path: shown only when it fails.
out=$(update-mime-database "$prefix/share/mime" 2>&1) || fail "update-mime-database: $out"

# Files to ask about, made by the real command line.
work=$scratch/work
mkdir -p "$work/folder" "$scratch/config"
printf 'pw\n' >"$scratch/password"
printf 'plain text\n' >"$work/letter.txt"
cp "$work/letter.txt" "$work/kept.txt"
printf 'inside\n' >"$work/folder/a.txt"
XDG_CONFIG_HOME=$scratch/config "$cli" lock --password-file "$scratch/password" "$work/letter.txt" "$work/folder"
cp "$work/letter.txt.mirolvanta" "$work/renamed-locked"

# xdg-mime asks GIO under GNOME; GIO reads the MIME database of XDG_DATA_DIRS.
query() {
  XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS=$prefix/share:/usr/share XDG_DATA_HOME=$scratch/nothing \
    xdg-mime query filetype "$1" 2>/dev/null
}
while read -r name expected; do
  got=$(query "$work/$name")
  [[ $got == "$expected" ]] || fail "$name: expected $expected, got '$got'"
done <<'TABLE'
letter.txt.mirolvanta application/x-mirolvanta
folder.dir.mirolvanta application/x-mirolvanta-folder
renamed-locked application/x-mirolvanta
kept.txt text/plain
TABLE

"$python" "$source_dir/tests/desktop/actions_check.py" "$prefix"
echo "desktop_check: all good"
