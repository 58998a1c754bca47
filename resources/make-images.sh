#!/bin/sh
# Draws the toolbar button images (38 x 30) and the program icons with ImageMagick. The images are
# checked in; run this again after changing a drawing: resources/make-images.sh
set -eu
cd "$(dirname "$0")"
mkdir -p toolbar icons

button() { # command-id, then ImageMagick drawing options
    id=$1
    shift
    convert -size 38x30 xc:none -strokewidth 1 "$@" "toolbar/$id.png"
}

film='-fill #3b4a6b -stroke #1d2740 -draw roundrectangle_4,5,33,24,3,3'
play_tri='polygon 14,8 14,22 26,15'

# Continuous playback: a stack of two films with a play mark.
button 32795 -fill '#8fa3c7' -stroke '#1d2740' -draw 'roundrectangle 8,3,35,20,3,3' \
    -fill '#3b4a6b' -draw 'roundrectangle 3,9,30,26,3,3' -fill '#7fe07f' -stroke '#1f5a1f' \
    -draw 'polygon 13,12 13,23 22,17.5'
# End continuous playback: the films with a stop square.
button 32796 -fill '#8fa3c7' -stroke '#1d2740' -draw 'roundrectangle 8,3,35,20,3,3' \
    -fill '#3b4a6b' -draw 'roundrectangle 3,9,30,26,3,3' -fill '#e05a4f' -stroke '#6b1f1a' \
    -draw 'rectangle 12,13 21,22'
# Open: a folder.
button 57601 -fill '#e8b64c' -stroke '#7a5512' -draw 'polygon 5,8 14,8 17,11 32,11 32,25 5,25' \
    -fill '#f6d47e' -draw 'polygon 8,14 35,14 31,25 5,25'
# Save images: a picture and a down arrow onto a disk.
button 32772 -fill '#4f79c9' -stroke '#1b2f5c' -draw 'roundrectangle 7,4,31,27,2,2' \
    -fill '#dfe7f5' -draw 'rectangle 11,4 27,13' -fill '#1b2f5c' -draw 'rectangle 13,19 25,27' \
    -fill '#dfe7f5' -stroke none -draw 'rectangle 21,20 23,26'
# Abort saving: the disk with a red cross.
button 32791 -fill '#8c9bb8' -stroke '#3a455c' -draw 'roundrectangle 7,4,31,27,2,2' \
    -fill '#e6e9ef' -draw 'rectangle 11,4 27,13' -stroke '#d22f2f' -strokewidth 3 \
    -draw 'line 11,10 27,26' -draw 'line 27,10 11,26'
# Save settings: a palette with colour dots.
button 32771 -fill '#f0e2c4' -stroke '#6e5a32' -draw 'ellipse 19,15 14,11 0,360' \
    -fill '#ffffff' -draw 'circle 24,20 26,21' -stroke none -fill '#d23b3b' -draw 'circle 12,12 14,12' \
    -fill '#3bb04a' -draw 'circle 19,9 21,9' -fill '#3b62d2' -draw 'circle 26,12 28,12' \
    -fill '#e0c020' -draw 'circle 12,19 14,19'
# Glass: a pane cut into turned tiles.
button 32781 -fill '#bfe3f2' -stroke '#2e6f8c' -draw 'rectangle 6,4 32,26' \
    -draw 'line 19,4 19,26' -draw 'line 6,15 32,15' -stroke '#ffffff' -strokewidth 2 \
    -draw 'line 8,13 14,6' -draw 'line 21,24 27,17' -draw 'line 21,13 27,6' -draw 'line 8,24 14,17'
# Invert: a square half light, half dark, with colours swapped.
button 32782 -fill '#ffffff' -stroke '#202020' -draw 'rectangle 6,4 32,26' \
    -fill '#202020' -stroke none -draw 'polygon 32,4 32,26 6,26' -fill '#202020' \
    -draw 'circle 13,11 16,11' -fill '#ffffff' -draw 'circle 25,19 28,19'
# Help contents: a book with a question mark.
button 57670 -fill '#3a8f5c' -stroke '#1a4a2c' -draw 'roundrectangle 8,3,30,27,2,2' \
    -fill '#f4f1e4' -stroke none -draw 'rectangle 10,5 28,24' -fill '#1a4a2c' \
    -font DejaVu-Sans-Bold -pointsize 16 -draw "text 14,21 '?'"
# Play, stop.
button 32773 -fill '#38b44a' -stroke '#17531f' -draw 'polygon 12,5 12,25 29,15'
button 32774 -fill '#d9473b' -stroke '#6b1a14' -draw 'rectangle 11,7 27,23'
# First, previous, next, last.
button 32778 -fill '#2f5fb3' -stroke '#142a52' -draw 'rectangle 7,7 10,23' -draw 'polygon 29,7 29,23 12,15'
button 32777 -fill '#2f5fb3' -stroke '#142a52' -draw 'polygon 20,7 20,23 9,15' -draw 'polygon 31,7 31,23 20,15'
button 32776 -fill '#2f5fb3' -stroke '#142a52' -draw 'polygon 7,7 7,23 18,15' -draw 'polygon 18,7 18,23 29,15'
button 32779 -fill '#2f5fb3' -stroke '#142a52' -draw 'polygon 9,7 9,23 26,15' -draw 'rectangle 28,7 31,23'
# Repeat: a loop with an arrow head on its top run.
button 32775 -fill none -stroke '#7a3fb0' -strokewidth 3 \
    -draw "path 'M 15,8 L 13,8 A 7.5,7.5 0 0 0 13,23 L 25,23 A 7.5,7.5 0 0 0 25,8 L 24,8'" \
    -stroke none -fill '#7a3fb0' -draw 'polygon 14,2 23,8 14,14'

# Program icon 128 (a film frame with a play mark) and its second picture 139 (the same, inverted
# colours and a wink), both 128 x 128; the desktop entry uses 128.
icon() { # name, film colour, mark colour
    convert -size 128x128 xc:none -fill "$2" -stroke '#101828' -strokewidth 3 \
        -draw 'roundrectangle 8,20,119,107,14,14' -fill '#f2f4f8' -stroke none \
        -draw 'rectangle 16,26 24,34' -draw 'rectangle 16,46 24,54' -draw 'rectangle 16,66 24,74' \
        -draw 'rectangle 16,86 24,94' -draw 'rectangle 103,26 111,34' -draw 'rectangle 103,46 111,54' \
        -draw 'rectangle 103,66 111,74' -draw 'rectangle 103,86 111,94' -fill "$3" -stroke '#101828' \
        -strokewidth 3 -draw 'polygon 48,40 48,88 88,64' "icons/$1.png"
}
icon tarvo-128 '#2c4f8f' '#ffd24a'
icon tarvo-139 '#ffd24a' '#2c4f8f'

# The icon theme's sizes, drawn from the scalable icon (installed too).
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w $size -h $size icons/tarvo.svg -o "icons/tarvo-app-$size.png"
done
