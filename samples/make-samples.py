#!/usr/bin/env python3
"""Makes the sample files of the README: an animated GIF, a GIF whose frames clear behind them, a
BMP picture, a short movie and a Pino script with its pictures and a sound. Everything is drawn
here; only the movie needs the ffmpeg command. Run: samples/make-samples.py"""

import math
import os
import shutil
import struct
import subprocess
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def palette_256():
    """A fixed 256-entry palette: a 6x6x6 colour cube, then 40 greys."""
    colours = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    colours += [(v * 255 // 39,) * 3 for v in range(40)]
    return colours


def cube_index(r, g, b):
    return (r * 5 + 127) // 255 * 36 + (g * 5 + 127) // 255 * 6 + (b * 5 + 127) // 255


def lzw(pixels):
    """GIF LZW data of 8-bit pixels in sub-blocks, minimum code size 8: the usual dictionary coder,
    the code width growing up to 12 bits and a clear code whenever the table is full."""
    clear, end = 256, 257
    width = 9
    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    out = bytearray()
    acc = bits = 0

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    put(clear)
    current = b""
    for p in pixels:
        candidate = current + bytes([p])
        if candidate in table:
            current = candidate
            continue
        put(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            put(clear)
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
            width = 9
        current = bytes([p])
    if current:
        put(table[current])
    put(end)
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([8])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def write_gif(path, width, height, frames, delay_cs, loop=True):
    """frames: (left, top, w, h, disposal, pixels) with pixels as a list of palette indices."""
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)  # global table of 256 entries
    for r, g, b in palette_256():
        data += bytes((r, g, b))
    if loop:
        data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for left, top, w, h, disposal, pixels in frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, disposal << 2, delay_cs, 0, 0)
        data += struct.pack("<BHHHHB", 0x2C, left, top, w, h, 0)
        data += lzw(pixels)
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


def scene(width, height, t):
    """A sky, a hill and a sun moving across, at time t in [0, 1)."""
    sun_x = 20 + t * (width - 40)
    sun_y = 30 + 10 * math.sin(t * math.pi * 2)
    pixels = []
    for y in range(height):
        for x in range(width):
            hill = height * 0.7 + 10 * math.sin(x / 17.0)
            if (x - sun_x) ** 2 + (y - sun_y) ** 2 < 144:
                pixels.append(cube_index(255, 204, 0))
            elif y > hill:
                pixels.append(cube_index(51, 153 + (y % 2) * 51, 51))
            else:
                pixels.append(cube_index(102, 153 + y * 102 // height, 255))
    return pixels


def ball(size, colour):
    r = size / 2
    return [cube_index(*colour) if (x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2 < r * r else 215
            for y in range(size) for x in range(size)]  # 215 is white in the cube


def write_bmp8(path, width, height, pixel_at, palette):
    row_bytes = (width + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytes(pixel_at(x, y) for x in range(width))
        image += row + bytes(row_bytes - width)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(image), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + image)


def write_wav(path, seconds=0.3, rate=22050):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        n = int(seconds * rate)
        for i in range(n):
            fade = 1.0 - i / n
            value = int(12000 * fade * (math.sin(2 * math.pi * 880 * i / rate) +
                                        0.5 * math.sin(2 * math.pi * 1320 * i / rate)) / 1.5)
            frames += struct.pack("<h", value)
        w.writeframes(bytes(frames))


def character(width, height, phase):
    """A round character whose eyes and arms move with phase 0..3."""
    cx, cy = width / 2, height / 2 + 4
    arm = [-6, 0, 6, 0][phase]

    def at(x, y):
        dx, dy = x - cx, y - cy
        if (dx + 9) ** 2 + (dy + 8) ** 2 < 9 or (dx - 9) ** 2 + (dy + 8) ** 2 < 9:
            return cube_index(0, 0, 0) if phase != 3 else cube_index(255, 204, 153)
        if dx * dx + dy * dy < 400:
            return cube_index(255, 204, 153)
        if abs(dy - arm * (abs(dx) - 20) / 12) < 2 and 20 <= abs(dx) <= 32:
            return cube_index(153, 102, 51)
        return 215
    return at


def main():
    gif_frames = [(0, 0, 160, 120, 1, scene(160, 120, i / 12)) for i in range(12)]
    write_gif(os.path.join(HERE, "sunrise.gif"), 160, 120, gif_frames, 10)

    # A ball bouncing on a white screen: each frame covers only the ball and clears the area the
    # previous frame left (disposal "restore to background").
    bounce = []
    for i in range(16):
        x = 8 + i * 8
        y = int(80 - 70 * abs(math.sin(i * math.pi / 8)))
        bounce.append((x, y, 24, 24, 2, ball(24, (204, 51, 51))))
    write_gif(os.path.join(HERE, "bounce.gif"), 160, 120, bounce, 8)

    palette = palette_256()
    write_bmp8(os.path.join(HERE, "tiles.bmp"), 96, 64,
               lambda x, y: cube_index(x * 255 // 95, y * 255 // 63, 255 - x * 255 // 95)
               if (x // 8 + y // 8) % 2 else 216 + (x + y) % 40, palette)

    pino = os.path.join(HERE, "pino")
    os.makedirs(pino, exist_ok=True)
    for phase in range(4):
        write_bmp8(os.path.join(pino, "pino%03d.BMP" % (phase + 1)), 80, 64, character(80, 64, phase), palette)
    write_wav(os.path.join(pino, "chime.wav"))
    with open(os.path.join(pino, "pino.txt"), "wb") as f:
        f.write(b"10 START pino001.BMP 1000\r\n20 PLAY chime.wav\r\n30 REM LOOP_POINT\r\n"
                b"40 SHOW pino002.BMP 200\r\n50 SHOW pino003.BMP 200\r\n60 SHOW pino002.BMP 200\r\n"
                b"70 SHOW pino004.BMP 150\r\n80 GOTO 30\r\n90 END\r\n")

    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg:
        subprocess.run([ffmpeg, "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=10:duration=3", "-c:v", "mpeg4", "-q:v", "3",
                        "-pix_fmt", "yuv420p", os.path.join(HERE, "clip.avi")], check=True)
    else:
        print("ffmpeg not found: samples/clip.avi not made")


if __name__ == "__main__":
    main()
