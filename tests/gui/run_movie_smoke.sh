#!/bin/sh
# The real binary under X with an MP4 on its command line: makes a clip with the ffmpeg command, then
# runs the smoke test, which saves a picture of the screen. $1: the program, $2: a folder of this
# run. The X server and the settings folder are the caller's (tests/support/in_own_session.sh).
set -e
program=$1
out=$2
clip="$out/smoke-movie.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
    -c:v libx264 -pix_fmt yuv420p "$clip"
"$program" --smoke-test="$out/gui_smoke_xvfb_movie.png" "$clip"
