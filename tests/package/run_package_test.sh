#!/bin/sh
# The Debian package made from the build, unpacked with dpkg-deb -x and run from there: both
# programs (tarvo under an X server of its own), their manual pages, the desktop entry and the
# AppStream metadata checked by their validators. scripts/package itself fails on a lintian error
# or warning.
#   run_package_test.sh SOURCE BUILD
set -eu
source=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

deb=$("$source/scripts/package" --no-build "$build" "$work") || fail "scripts/package"
[ -f "$deb" ] || fail "no package at $deb"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries"
dpkg-deb -f "$deb" Depends | grep -q 'libavformat' || fail "Depends lacks the FFmpeg libraries"
dpkg-deb -f "$deb" Recommends | grep -q 'fonts-ipafont-gothic' || fail "no Japanese font recommended"

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for page in tarvo tarvo-cli; do
    [ -f "$usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page.1.gz"
    man -l "$usr/share/man/man1/$page.1.gz" >/dev/null 2>&1 || fail "$page.1.gz does not format"
done
[ -f "$usr/share/doc/tarvo/copyright" ] || fail "no copyright file"
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$usr/share/icons/hicolor/${size}x${size}/apps/tarvo.png" ] || fail "no $size x $size icon"
done
[ -f "$usr/share/icons/hicolor/scalable/apps/tarvo.svg" ] || fail "no scalable icon"
desktop-file-validate "$usr/share/applications/tarvo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/"*.metainfo.xml >/dev/null || fail "appstreamcli validate"

"$usr/bin/tarvo-cli" --version | head -n 1 | grep -qx "tarvo-cli [0-9.]*" || fail "tarvo-cli --version"
"$usr/bin/tarvo-cli" save "$source/samples/sunrise.gif" "$work/small.gif" --zoom 50 || fail "tarvo-cli save"
"$usr/bin/tarvo-cli" info "$work/small.gif" | grep -qx "width: 80" || fail "tarvo-cli info of its own save"
"$usr/bin/tarvo-cli" info "$source/samples/clip.avi" | grep -qx "kind: movie" || fail "tarvo-cli info of a movie"
"$source/tests/support/in_own_session.sh" --x "$work" "$usr/bin/tarvo" --smoke-test "$source/samples/sunrise.gif" ||
    fail "tarvo --smoke-test under X"
echo "package: $(basename "$deb") built, unpacked and run"
