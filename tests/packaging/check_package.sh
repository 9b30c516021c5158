#!/usr/bin/env bash
# Checks a built Debian package: lintian, its control fields and file list, then
# runs both programs from its unpacked files: --version, a conversion of
# the samples both ways, the window for a moment on Qt's offscreen
# platform. With --install it also installs the package with apt-get,
# checks the installed programs and removes the package again.
# Usage: check_package.sh [--install] PACKAGE.deb
set -euo pipefail
install=0
[[ ${1:-} == --install ]] && install=1 && shift
deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(meshferry VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == meshferry ]] || fail "package name $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version $(field Version), the project is $version"
for library in libqt6widgets6 libstdc++6 libc6; do
    [[ $(field Depends) == *"$library "* ]] || fail "Depends lacks $library: $(field Depends)"
done

# Lintian, Debian's own package check: no error and no warning. Of its
# informational tags, those that the build is made to avoid (hardening,
# the compilers' notes) fail too; the others are shown.
"$root/scripts/install-packages" lintian
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian" 2>"$work/lintian-errors" ||
    fail "lintian: $(cat "$work/lintian" "$work/lintian-errors")"
avoided='hardening-no-bindnow|hardening-no-fortify-functions|hardening-no-relro|hardening-no-pie|binary-has-unneeded-section'
grep -E "^[A-Z]: meshferry: ($avoided) " "$work/lintian" && fail "lintian reports what the build avoids"
sed 's/^/check_package: lintian: /' "$work/lintian"

sizes="16 22 24 32 48 64 128 256"
{
    printf '%s\n' usr/bin/meshferry usr/bin/meshferry-gui \
        usr/share/applications/meshferry.desktop \
        usr/share/bash-completion/completions/meshferry usr/share/bash-completion/completions/meshferry-gui \
        usr/share/doc/meshferry/copyright usr/share/doc/meshferry/changelog.gz \
        usr/share/doc/meshferry/info.md usr/share/doc/meshferry/info-schema.json \
        usr/share/man/man1/meshferry.1.gz usr/share/man/man1/meshferry-gui.1.gz \
        usr/share/mime/packages/meshferry.xml
    for size in $sizes; do echo "usr/share/icons/hicolor/${size}x$size/apps/meshferry.png"; done
} | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/packed"
diff -u "$work/expected" "$work/packed" || fail "the file list differs (- expected, + packed)"

# The unpacked programs, on the libraries of this machine.
dpkg-deb -x "$deb" "$work/root"
[[ $(zcat "$work/root/usr/share/doc/meshferry/changelog.gz" | head -1) == "meshferry ($version) "* ]] ||
    fail "the changelog does not begin with version $version"
run_programs() {
    local bin=$1
    local out="$work/out${bin//\//-}"
    [[ $("$bin/meshferry" --version) == "meshferry $version" ]] || fail "$bin/meshferry --version"
    [[ $(env -u DISPLAY "$bin/meshferry-gui" --version) == "meshferry-gui $version" ]] || fail "$bin/meshferry-gui --version"
    mkdir -p "$out/ase" "$out/xm"
    "$bin/meshferry" xm2ase -q -o "$out/ase" "$root"/samples/*.xm
    "$bin/meshferry" ase2xm -q -o "$out/xm" "$out"/ase/*.ase "$root/samples/crate.ase"
    # Back as XM, each sample has its header and size again (ASE carries no
    # vertex attributes, so the writer's own come back in their place).
    local sample back
    for sample in "$root"/samples/*.xm; do
        back="$out/xm/$(basename "$sample")"
        cmp -s -n 24 "$sample" "$back" && [[ $(stat -c %s "$sample") == $(stat -c %s "$back") ]] ||
            fail "$(basename "$sample") did not come back with its header and size"
    done
    [[ -s "$out/xm/crate.xm" ]] || fail "crate.ase was not converted"
    # The window, on a sample it is started with; still running after the
    # moment is what is asked of it.
    local status=0
    QT_QPA_PLATFORM=offscreen timeout 3 "$bin/meshferry-gui" "$root/samples/cube.xm" 2>/dev/null || status=$?
    [[ $status == 124 ]] || fail "$bin/meshferry-gui ended with status $status instead of running"
}
run_programs "$work/root/usr/bin"

# The pages render, the completion loads, the menu entry is valid.
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1) && [[ -z $warnings ]] || fail "$page: $warnings"
done
bash -c "source '$work/root/usr/share/bash-completion/completions/meshferry' && complete -p meshferry meshferry-gui" \
    >/dev/null || fail "the completion does not load"
grep -qx 'Icon=meshferry' "$work/root/usr/share/applications/meshferry.desktop" ||
    fail "the menu entry does not name the icon the package installs"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/meshferry.desktop" || fail "the menu entry is not valid"
fi

if ((install)); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    cp "$deb" "$work/"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$work/$(basename "$deb")" >/dev/null
    run_programs /usr/bin
    man -w meshferry >/dev/null || fail "man does not find meshferry"
    # The system's MIME database, rebuilt by dpkg's trigger, as xdg-utils
    # reads it on a desktop it does not know.
    if command -v xdg-mime >/dev/null; then
        type=$(env -i PATH=/usr/bin:/bin HOME="$work" xdg-mime query filetype "$root/samples/cube.xm")
        [[ $type == model/x-xm-mesh ]] || fail "xdg-mime query filetype cube.xm gives '$type'"
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq meshferry >/dev/null
    for file in $(cat "$work/expected"); do
        [[ ! -e /$file ]] || fail "/$file is left after removal"
    done
fi
echo "check_package: $(basename "$deb") is whole"
