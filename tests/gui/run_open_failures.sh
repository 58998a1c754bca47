#!/bin/sh
# Files on the command line that do not open: the program ends with status 1, after one line on
# standard error that names the file and says why. $1: the program.
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME="$dir/settings"
mkdir "$dir/folder.gif"
echo "not a picture" > "$dir/text.bmp"
printf '10 START missing.bmp 100\r\n' > "$dir/script.txt"
: > "$dir/empty.gif"
failed=0
check() { # path, expected reason
    timeout 20 env QT_QPA_PLATFORM=offscreen "$program" "$1" >/dev/null 2>"$dir/err"
    status=$?
    # The program's own lines; the platform plugin may add warnings of its own.
    err=$(grep '^tarvo:' "$dir/err")
    expected="tarvo: cannot open $1: $2"
    if [ "$status" -ne 1 ] || [ "$err" != "$expected" ]; then
        printf 'FAIL %s\n  status %s, said: %s\n  expected: %s\n' "$1" "$status" "$err" "$expected" >&2
        failed=1
    fi
}
check "$dir/nonexistent.gif" "no such file"
check "$dir/folder.gif" "is a folder"
check "$dir/text.bmp" "not a BMP picture this program reads"
check "$dir/script.txt" "not a script this program reads, or a picture it names is missing"
check "$dir/empty.gif" "the file is empty"
exit $failed
