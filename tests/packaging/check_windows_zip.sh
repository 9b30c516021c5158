#!/usr/bin/env bash
# Checks the Windows zip of scripts/package-windows: its one folder holds
# exactly meshferry.exe, README.txt and LICENSE.txt; the texts are the
# repository's with Windows line ends; the program has no debugging sections
# and no symbols, carries the program's icon at every size Windows asks for
# and version information with the project's version, and runs under Wine
# when Wine is there.
# Usage: check_windows_zip.sh meshferry-VERSION-windows-x64.zip
set -euo pipefail
zip=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(meshferry VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=meshferry-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_windows_zip: $*" >&2; exit 1; }
"$root/scripts/install-packages" unzip icoutils

[[ $(basename "$zip") == "$name.zip" ]] || fail "the zip is named $(basename "$zip"), not $name.zip"
printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.txt" "$name/meshferry.exe" >"$work/expected"
unzip -Z1 "$zip" | sort >"$work/packed"
diff -u "$work/expected" "$work/packed" || fail "the file list differs (- expected, + packed)"
unzip -q "$zip" -d "$work"
folder="$work/$name"

for text in README.txt:README.md LICENSE.txt:LICENSE; do
    packed=$folder/${text%%:*} source=$root/${text#*:}
    [[ $(grep -c $'\r$' "$packed") == $(wc -l <"$packed") ]] || fail "${text%%:*} has lines without a carriage return"
    tr -d '\r' <"$packed" | cmp -s - "$source" || fail "${text%%:*} is not ${text#*:}"
done

exe="$folder/meshferry.exe"
sections=$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 ~ /^\./ { print $2 }')
! grep -q '^\.debug' <<<"$sections" || fail "meshferry.exe has debugging sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"
x86_64-w64-mingw32-nm "$exe" 2>&1 | grep -q 'no symbols' || fail "meshferry.exe keeps its symbols"

# The resources: the icon's group and its pictures, and the version.
resources=$(wrestool -l "$exe")
for type in group_icon icon version; do
    grep -q "\[type=$type " <<<"$resources" || fail "meshferry.exe has no $type resource: $resources"
done
wrestool -x --type=group_icon -o "$work/meshferry.ico" "$exe"
sizes=$(icotool -l "$work/meshferry.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p' | tr '\n' ' ')
[[ $sizes == "16 20 24 32 40 48 64 256 " ]] || fail "the icon's sizes are '$sizes'"
# Version strings are UTF-16: without their zero bytes they read as text.
wrestool -x --type=version --raw "$exe" | tr -d '\0' >"$work/version"
for field in FileVersion ProductVersion; do
    grep -aq "$field$version" "$work/version" || fail "the version information lacks $field $version"
done
grep -aq "OriginalFilenamemeshferry.exe" "$work/version" || fail "the version information lacks the file's name"

if [[ -x /usr/lib/wine/wine64 ]]; then
    export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    answer=$(/usr/lib/wine/wine64 "$exe" --version </dev/null 2>/dev/null | tr -d '\r')
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    [[ $answer == "meshferry $version" ]] || fail "meshferry.exe --version answers '$answer'"
fi
echo "check_windows_zip: $(basename "$zip") is whole"
