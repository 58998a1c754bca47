#!/bin/sh
# Runs a command in a session of its own, so that two test runs at once keep apart: HOME,
# XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a fresh temporary folder (removed at the end), and with
# --x an X server of its own (Xvfb picks a free display). @TMP@ in an argument stands for that
# folder; the PNG files the command leaves there are moved to KEEP (whole, each by a rename).
#   in_own_session.sh [--x] KEEP COMMAND [ARGUMENT...]
set -eu
x=false
if [ "$1" = "--x" ]; then
    x=true
    shift
fi
keep=$1
shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-session.XXXXXX")
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -m 700 "$tmp/home" "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
if $x; then
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb=$!
    tries=0
    while [ ! -s "$tmp/display" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
            echo "in_own_session: Xvfb did not start" >&2
            cat "$tmp/xvfb.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$tmp/display")"
fi
i=0
for argument in "$@"; do
    # Replaces @TMP@ in each argument, keeping the arguments apart.
    case $argument in
    *@TMP@*) argument=$(printf '%s' "$argument" | sed "s|@TMP@|$tmp|g") ;;
    esac
    if [ $i -eq 0 ]; then set --; fi
    set -- "$@" "$argument"
    i=$((i + 1))
done
status=0
"$@" || status=$?
mkdir -p "$keep"
for shot in "$tmp"/*.png; do
    [ -e "$shot" ] || continue
    name=$(basename "$shot")
    cp "$shot" "$keep/.$name.$$" && mv -f "$keep/.$name.$$" "$keep/$name"
done
exit $status
