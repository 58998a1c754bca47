#!/bin/sh
# The real binary under X with an MP4 on its command line: makes a clip with the ffmpeg command, then
# runs the smoke test, which saves a picture of the screen. $1: the program, $2: the output folder.
set -e
program=$1
out=$2
clip="$out/smoke-movie.mp4"
if [ ! -s "$clip" ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 \
        -c:v libx264 -pix_fmt yuv420p "$clip.part.mp4"
    mv "$clip.part.mp4" "$clip"
fi
# The program's settings (recent files, window placement) go to a folder of this run.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings"
xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --smoke-test="$out/gui_smoke_xvfb_movie.png" "$clip"
