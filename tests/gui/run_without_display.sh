#!/bin/sh
# Starts the program with no display and no platform chosen: it must refuse with exactly one line on
# standard error and exit status 1, instead of Qt's platform-plugin abort.
program="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null)
status=$?
printf '%s\n' "$err"
if [ "$status" -ne 1 ]; then
    echo "expected exit status 1, got $status" >&2
    exit 1
fi
if [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ]; then
    echo "expected exactly one line on standard error" >&2
    exit 1
fi
case "$err" in
"tarvo: no display available"*tarvo-cli*) exit 0 ;;
esac
echo "unexpected message" >&2
exit 1
