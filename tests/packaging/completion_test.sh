#!/usr/bin/env bash
# The bash completion offers meshferry's commands, every option --help lists,
# folders where a folder is asked for, and source files of the command's
# format; meshferry-gui gets its options and files of either format.
# Usage: completion_test.sh COMPLETION MESHFERRY [MESHFERRY_GUI]
set -uo pipefail
source "$(dirname "$0")/help_options.sh"
source "$1"
meshferry=$(realpath "$2") gui=${3:+$(realpath "$3")}
export LC_ALL=C
failed=0

# What completing the last word of the arguments offers, sorted, one a line.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _meshferry
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {
    local want=$1 got
    shift
    got=$(offered "$@" | paste -sd' ')
    [[ $got == "$want" ]] || { echo "completing [$*]: offered \"$got\", expected \"$want\""; failed=1; }
}

cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir sub "two words"
touch a.xm B.XM c.ase D.ASE e.txt sub/f.xm g.glb H.GLTF i.obj j.bin

expect "$(help_commands "$meshferry" | sort | paste -sd' ')" "$meshferry" ""
expect "ase2xm" "$meshferry" "as"
expect "B.XM a.xm sub two words" "$meshferry" xm2ase ""
expect "D.ASE c.ase sub two words" "$meshferry" ase2xm --keep-going ""
expect "B.XM a.xm sub two words" "$meshferry" xm2gltf --separate ""
expect "B.XM a.xm sub two words" "$meshferry" xm2obj ""
expect "H.GLTF g.glb sub two words" "$meshferry" gltf2xm ""
expect "i.obj sub two words" "$meshferry" obj2xm --merge ""
expect "sub/f.xm" "$meshferry" xm2ase sub/
expect "sub two words" "$meshferry" xm2ase -o ""
expect "sub two words" "$meshferry" ase2xm --output ""
expect "two words" "$meshferry" xm2ase "tw"
# A value that is neither a file nor a folder: nothing to offer.
expect "" "$meshferry" ase2xm --object ""

# Every option of every command, and of the program itself.
for command in "" $(help_commands "$meshferry"); do
    want=$("$meshferry" ${command:+"$command"} --help | option_words | grep -v '^-[^-]$' | paste -sd' ')
    got=$(offered "$meshferry" ${command:+"$command"} -- | paste -sd' ')
    [[ $got == "$want" ]] || { echo "options of [$command]: offered \"$got\", --help lists \"$want\""; failed=1; }
done

if [[ -n $gui ]]; then
    expect "B.XM D.ASE H.GLTF a.xm c.ase g.glb i.obj sub two words" "$gui" ""
    expect "--help --version" "$gui" --
fi
exit $failed
