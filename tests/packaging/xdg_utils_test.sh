#!/usr/bin/env bash
# The package's file types and menu entry as xdg-utils sees them on a
# desktop it does not know (no GNOME, KDE or XFCE): xdg-mime then asks
# File::MimeInfo, which reads the shared MIME database of the XDG data
# folders, and xdg-open starts the program of the menu entry that names the
# type. Everything lives in a folder of the test's own, named by the XDG
# variables; nothing is installed.
# Usage: xdg_utils_test.sh SYSTEM-MIME-XML PACKAGE-MIME-XML DESKTOP-ENTRY
set -euo pipefail
system_types=$1 package_types=$2 entry=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "xdg_utils_test: $*" >&2; failures=$((failures + 1)); }

for tool in xdg-mime xdg-open mimetype update-mime-database; do
    command -v "$tool" >/dev/null || { echo "xdg_utils_test: $tool is missing" >&2; exit 1; }
done

data="$work/data"
mkdir -p "$data/mime/packages" "$data/applications" "$work/bin" "$work/home" "$work/files" "$work/empty"
cp "$system_types" "$data/mime/packages/freedesktop.org.xml"
cp "$package_types" "$data/mime/packages/meshferry.xml"
update-mime-database "$data/mime" 2>"$work/update.log" || { cat "$work/update.log" >&2; exit 1; }
cp "$entry" "$data/applications/meshferry.desktop"
# The window as xdg-open would start it, in the shape of a program that
# notes what it was given.
cat >"$work/bin/meshferry-gui" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >"$work/started"
STUB
chmod +x "$work/bin/meshferry-gui"

# A session of no known desktop: only the test's folders, a display named.
plain_desktop() {
    env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" DISPLAY=:99 \
        XDG_DATA_HOME="$data" XDG_DATA_DIRS="$work/empty" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/empty" "$@" </dev/null
}

le32() { printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $(($1 >> 8 & 255)))\\$(printf '%03o' $(($1 >> 16 & 255)))\\$(printf '%03o' $(($1 >> 24 & 255)))"; }
# An XM header: mesh type, faces, vertex format, stride, vertices, indices.
xm_header() { local n; for n in "$@"; do le32 "$n"; done; }

xm_header 4 1 0x20000102 24 3 3 >"$work/files/cube.xm"
head -c 78 /dev/zero >>"$work/files/cube.xm"
xm_header 4 1 0x20000002 16 3 3 >"$work/files/PLAIN.XM"
xm_header 4 1 0x20000002 16 3 3 >"$work/files/mesh-without-extension"
printf 'Extended Module: song\032' >"$work/files/song.xm"
head -c 300 /dev/zero >>"$work/files/song.xm"
# A stride no mesh has: the module's type, by its name.
xm_header 4 1 0 20 3 3 >"$work/files/odd.xm"
printf '*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT "box"\r\n' >"$work/files/crate.ase"

while read -r name expected; do
    type=$(plain_desktop xdg-mime query filetype "$work/files/$name") || fail "xdg-mime query filetype $name failed"
    [[ $type == "$expected" ]] || fail "$name: xdg-mime says '$type', not '$expected'"
done <<'CASES'
cube.xm model/x-xm-mesh
PLAIN.XM model/x-xm-mesh
mesh-without-extension model/x-xm-mesh
song.xm audio/x-xm
odd.xm audio/x-xm
crate.ase model/x-ase
CASES

for type in model/x-xm-mesh model/x-ase; do
    default=$(plain_desktop xdg-mime query default "$type")
    [[ $default == meshferry.desktop ]] || fail "the default for $type is '$default', not meshferry.desktop"
done
[[ -z $(plain_desktop xdg-mime query default audio/x-xm) ]] || fail "the package claims the modules' type"

# xdg-open hands each file to the window, as the menu entry's %F says.
for name in cube.xm crate.ase; do
    rm -f "$work/started"
    plain_desktop xdg-open "$work/files/$name" || fail "xdg-open $name failed"
    [[ -f "$work/started" && $(cat "$work/started") == "$work/files/$name" ]] ||
        fail "xdg-open $name did not start meshferry-gui with the file"
done

((failures == 0)) || exit 1
echo "xdg_utils_test: xdg-mime and xdg-open know the types and the window"
