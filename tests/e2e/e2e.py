#!/usr/bin/env python3
"""Drives the real tarvo binary as a user does: a private X server with a window manager, keys and
mouse clicks sent with xdotool into the program's menus and its own (non-native) file dialogs, and
the files written checked with tarvo-cli.

usage: e2e.py --tarvo PATH --cli PATH --samples DIR --work DIR SCENARIO
SCENARIO: gif, bmp, script, movie (open, save in every type, save settings, open the outputs back),
          layout (cascade and a child larger than the main window, checked on screenshots),
          quality (the GIF quality options chosen in the save settings, saves compared with tarvo-cli),
          abandon (closing, quitting and signals during a save keep the old files), fulldisk (a save
          into a full tmpfs stops at once), fast (the full-speed save option; a script's range) or
          keys (the save settings driven by keys alone) or placement (new windows inside the area,
          dialogs of one size).
"""

import argparse
import filecmp
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SAVE_DIALOG = "^名前を付けて保存$"
OPEN_DIALOG = "^開く$"
OVERWRITE_DIALOG = "^ファイルの上書き方法の確認$"
SETTINGS_DIALOG = "^保存画像の設定$"
COLOR_DIALOG = "^色の選択$"
MAIN_WINDOW = "^Tarvo$"  # message boxes share the title

# Positions in the save dialog's file-type list.
TYPE_GIF, TYPE_BMP, TYPE_BMP8, TYPE_SCRIPT = 0, 1, 2, 3

WINDOW_TIMEOUT = 20.0  # a window to appear or go, on a slow machine
SAVE_TIMEOUT = 30.0  # a save to complete
PROGRAM_TIMEOUT = 30.0  # a program run to end


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


class Session:
    """One X server with a window manager, and the helpers that drive programs on it."""

    def __init__(self, args):
        self.args = args
        # The run writes in a folder of its own beside --work, which it becomes at the end, so
        # that two runs at once keep apart.
        self.kept = os.path.abspath(args.work)
        os.makedirs(os.path.dirname(self.kept), exist_ok=True)
        self.work = tempfile.mkdtemp(prefix=os.path.basename(self.kept) + ".run-",
                                     dir=os.path.dirname(self.kept))
        self.out = os.path.join(self.work, "out")
        self.ref = os.path.join(self.work, "ref")
        os.makedirs(self.out)
        os.makedirs(self.ref)
        self.home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            self.env.pop(name, None)
        # The program's settings and recent list go to a folder of this run only.
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_RUNTIME_DIR=runtime, XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.processes = []
        self.program = None
        self.program_log = None
        self.shots = 0

    def keep(self):
        """Leaves the run's files (screenshots, logs, outputs) at --work in place of an older run's."""
        shutil.rmtree(self.kept, ignore_errors=True)
        try:
            os.rename(self.work, self.kept)
            log("files of the run: %s" % self.kept)
        except OSError:
            log("files of the run: %s" % self.work)

    # --- the X server and the window manager -------------------------------------------------

    def start_display(self):
        missing = [t for t in ("Xvfb", "openbox", "xdotool", "xprop", "import") if not shutil.which(t)]
        if missing:
            raise Failure("missing %s: run scripts/setup" % ", ".join(missing))
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(server)
        number = b""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or server.poll() is not None:
                raise Failure("the X server did not start")
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                chunk = b""
            if chunk:
                number += chunk
            else:
                time.sleep(0.05)
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(manager)
        self.poll(lambda: b"window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                  WINDOW_TIMEOUT, "the window manager did not start")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # --- helpers --------------------------------------------------------------------------------

    def run(self, command, check=False, timeout=PROGRAM_TIMEOUT):
        result = subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(command), result.returncode,
                                                  result.stderr.decode(errors="replace").strip()))
        return result.stdout

    def poll(self, condition, timeout, message, step=0.05):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(message)
            time.sleep(step)

    def xdo(self, *args):
        self.run(["xdotool"] + [str(a) for a in args], check=True)

    def windows(self, name):
        # A window that goes away during the search makes xdotool complain; the next poll retries.
        text = self.run(["xdotool", "search", "--onlyvisible", "--name", name]).decode()
        return [w for w in text.split() if w.isdigit()]

    def wait_window(self, name, count=1):
        self.check_program()
        found = self.poll(lambda: len(self.windows(name)) >= count and self.windows(name), WINDOW_TIMEOUT,
                          "no window named %s appeared" % name)
        window = found[-1]
        self.xdo("windowactivate", "--sync", window)
        self.poll(lambda: self.run(["xdotool", "getwindowfocus"]).decode().strip() == window,
                  WINDOW_TIMEOUT, "the window %s did not take the focus" % name)
        return window

    def wait_gone(self, name, count=0):
        self.poll(lambda: len(self.windows(name)) <= count, WINDOW_TIMEOUT,
                  "the window %s did not close" % name)

    def keys(self, *names):
        self.xdo("key", "--delay", 60, *names)

    def type_text(self, text):
        self.xdo("type", "--delay", 15, text)

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.work, "%02d-%s.png" % (self.shots, label))
        self.run(["import", "-window", "root", path])
        return path

    def grab(self):
        """The whole screen as (width, height, rows of RGB bytes)."""
        data = self.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True)
        # P6 header: magic, width, height, maximum, each followed by white space.
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            start = position
            while not data[position:position + 1].isspace():
                position += 1
            fields.append(data[start:position])
        position += 1
        width, height = int(fields[1]), int(fields[2])
        pixels = data[position:]
        return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]

    # --- the program ----------------------------------------------------------------------------

    def start_program(self, *files):
        log("start: tarvo %s" % " ".join(os.path.basename(f) for f in files))
        # Its messages go to a file: a pipe nobody reads could fill and stop it.
        self.program_log = os.path.join(self.work, "tarvo-%d.log" % len(self.processes))
        with open(self.program_log, "wb") as messages:
            self.program = subprocess.Popen([self.args.tarvo] + list(files), env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=messages)
        self.processes.append(self.program)
        return self.main_window()

    def check_program(self):
        if self.program is not None and self.program.poll() is not None:
            with open(self.program_log, "rb") as messages:
                error = messages.read().decode(errors="replace").strip()
            raise Failure("the program ended (status %d): %s" % (self.program.returncode, error))

    def main_window(self):
        return self.wait_window(MAIN_WINDOW)

    def no_message_box(self):
        if len(self.windows(MAIN_WINDOW)) > 1:
            self.screenshot("message-box")
            raise Failure("the program shows a message box")

    def menu(self, *keys):
        """A menu command by its mnemonics, e.g. menu("alt+f", "d")."""
        self.main_window()
        self.keys(*keys)

    def exit_program(self):
        self.menu("alt+f", "x")
        try:
            status = self.program.wait(PROGRAM_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after ファイル > ｱﾌﾟﾘｹｰｼｮﾝの終了")
        if status != 0:
            raise Failure("the program ended with status %d" % status)
        self.program = None

    def fill_file_dialog(self, title, path, file_type=None):
        self.wait_window(title)
        if file_type is not None:
            # The name box has the mnemonic; the type list follows it in the focus chain.
            self.keys("alt+n", "Tab", "Home", *(["Down"] * file_type))
        self.keys("alt+n", "ctrl+a")
        self.type_text(path)
        self.keys("Return")
        self.wait_gone(title)

    def open_by_dialog(self, path):
        log("open: ファイル > 開く %s" % os.path.basename(path))
        self.main_window()
        self.keys("ctrl+o")
        self.fill_file_dialog(OPEN_DIALOG, path)

    def save(self, path, file_type, append=None):
        """ファイル > 画像の保存 into path as file_type; append answers the overwrite dialog."""
        log("save: %s type %d%s" % (os.path.relpath(path, self.work), file_type,
                                    "" if append is None else (" append" if append else " overwrite")))
        before = stamp(path)
        self.menu("alt+f", "d")
        self.fill_file_dialog(SAVE_DIALOG, path, file_type)
        if append is not None:
            self.wait_window(OVERWRITE_DIALOG)
            # The focus starts on the checked choice, "ファイルに上書きする".
            if append:
                self.keys("Down")
            self.keys("Return")
            self.wait_gone(OVERWRITE_DIALOG)
        self.wait_written(path, before)

    def save_contour(self, path):
        log("save: %s contour" % os.path.relpath(path, self.work))
        before = stamp(path)
        self.menu("alt+f", "l")
        self.fill_file_dialog(SAVE_DIALOG, path)
        self.wait_written(path, before)

    def set_all_frames_optimal_palette(self):
        """ファイル > 保存画像の設定: 最適 on the palette page, すべてのﾌﾚｰﾑ on the GIF page."""
        log("settings: optimal palette, all frames")
        self.menu("alt+f", "m")
        self.wait_window(SETTINGS_DIALOG)
        self.keys("alt+o")
        # The button clicks a moment after its mnemonic.
        time.sleep(0.4)
        # Ctrl+Tab brings up the GIF page, whose choice すべてのﾌﾚｰﾑ has its mnemonic.
        self.press("ctrl+Tab", "alt+a")
        self.keys("Return")
        self.wait_gone(SETTINGS_DIALOG)

    def press(self, *keys):
        """Mnemonics one at a time: a button clicks a moment after its key, and a control it enables
        takes keys only then."""
        for key in keys:
            self.keys(key)
            time.sleep(0.4)

    def pick_color(self, index):
        """In 色の選択: a click on the cell of the palette index, then OK (the focus starts on OK)."""
        window = self.wait_window(COLOR_DIALOG)
        row, column = divmod(index, 16)
        # Cells are 18 x 14 pixels from (6, 6) of the client area.
        self.xdo("mousemove", "--window", window, 6 + 18 * column + 8, 6 + 14 * row + 6)
        self.xdo("click", 1)
        self.keys("Return")
        self.wait_gone(COLOR_DIALOG)

    def wait_written(self, path, before):
        # Files are written under another name and renamed when complete.
        def written():
            self.check_program()
            self.no_message_box()
            return stamp(path) != before

        try:
            self.poll(written, SAVE_TIMEOUT, "%s was not written" % path, step=0.1)
        except Failure:
            self.screenshot("not-written")
            raise

    # --- tarvo-cli ------------------------------------------------------------------------------

    def cli(self, *args):
        return self.run([self.args.cli] + [str(a) for a in args], check=True)

    def info(self, path):
        fields = {}
        for line in self.cli("info", path).decode().splitlines():
            key, _, value = line.partition(": ")
            fields[key] = value
        return fields

    def reference(self, name, source, *options):
        """What tarvo-cli writes; with no options, as the program's default settings (the current frame)."""
        path = os.path.join(self.ref, name)
        self.cli("save", source, path, *(options or ("--frames", "current")))
        return path

    def open_back(self, paths):
        """Each file opens in the program from the command line and shows its first frame."""
        log("open back: %s" % " ".join(os.path.relpath(p, self.work) for p in paths))
        runs = [(p, subprocess.Popen([self.args.tarvo, "--smoke-test", p], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)) for p in paths]
        self.processes.extend(r for _, r in runs)
        for path, run in runs:
            try:
                _, error = run.communicate(timeout=PROGRAM_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failure("tarvo --smoke-test %s did not end" % path)
            if run.returncode != 0:
                raise Failure("%s does not open back in the program (status %d): %s" %
                              (path, run.returncode, error.decode(errors="replace").strip()))


def stamp(path):
    try:
        status = os.stat(path)
        return (status.st_size, status.st_mtime_ns, status.st_ino)
    except FileNotFoundError:
        return None


def same_file(written, expected):
    if not filecmp.cmp(written, expected, shallow=False):
        raise Failure("%s differs from what tarvo-cli writes (%s)" % (written, expected))


def same_tree(written, expected):
    names = sorted(os.listdir(written))
    if names != sorted(os.listdir(expected)):
        raise Failure("%s holds %s, tarvo-cli writes %s" % (written, names, sorted(os.listdir(expected))))
    for name in names:
        same_file(os.path.join(written, name), os.path.join(expected, name))


def expect_info(session, path, frames, width, height):
    fields = session.info(path)
    got = (fields.get("frames"), fields.get("width"), fields.get("height"))
    if got != (str(frames), str(width), str(height)):
        raise Failure("%s: frames, width, height %s, expected %s" % (path, got, (frames, width, height)))


# --- the document kinds ----------------------------------------------------------------------------


class Kind:
    def __init__(self, first, second, script, contour):
        self.first = first  # opened from the command line
        self.second = second  # opened from ファイル > 開く
        self.script = script  # the save dialog offers the script type
        self.contour = contour  # the menu has 輪郭データの保存


def make_kind(session, name):
    samples = session.args.samples
    made = os.path.join(session.work, "made")
    os.makedirs(made, exist_ok=True)
    if name == "gif":
        return Kind(os.path.join(samples, "sunrise.gif"), os.path.join(samples, "bounce.gif"), True, True)
    if name == "bmp":
        # A full-colour BMP made from a GIF frame, beside the 256-colour sample.
        second = os.path.join(made, "frame5.bmp")
        session.cli("frame", os.path.join(samples, "bounce.gif"), 5, second)
        return Kind(os.path.join(samples, "tiles.bmp"), second, False, True)
    if name == "script":
        # A second script exported from a GIF, in a folder of its own.
        os.makedirs(os.path.join(made, "exported"))
        second = os.path.join(made, "exported", "sunrise.txt")
        session.cli("save", os.path.join(samples, "sunrise.gif"), second, "--type", "script", "--frames",
                    "1-4")
        return Kind(os.path.join(samples, "pino", "pino.txt"), second, True, True)
    if name == "movie":
        second = os.path.join(made, "testsrc.mp4")
        session.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=128x96:rate=10:duration=0.6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     second], check=True)
        return Kind(os.path.join(samples, "clip.avi"), second, False, False)
    raise Failure("unknown scenario " + name)


def save_scenario(session, name):
    kind = make_kind(session, name)
    first = os.path.splitext(os.path.basename(kind.first))[0]
    second = os.path.splitext(os.path.basename(kind.second))[0]
    out = session.out
    info = session.info(kind.first)
    width, height = int(info["width"]), int(info["height"])
    opened = []

    session.start_program(kind.first)

    # A new GIF, then the same file again with "ファイルに追加する".
    gif = os.path.join(out, first + ".gif")
    session.save(gif, TYPE_GIF)
    reference = session.reference(first + ".gif", kind.first)
    same_file(gif, reference)
    expect_info(session, gif, 1, width, height)
    session.save(gif, TYPE_GIF, append=True)
    session.cli("save", kind.first, reference, "--frames", "current", "--append")
    same_file(gif, reference)
    expect_info(session, gif, 2, width, height)
    opened.append(gif)

    bmp = os.path.join(out, first + "-full.bmp")
    session.save(bmp, TYPE_BMP)
    same_file(bmp, session.reference(first + "-full.bmp", kind.first, "--type", "bmp", "--frames", "current"))
    bmp8 = os.path.join(out, first + "-256.bmp")
    session.save(bmp8, TYPE_BMP8)
    same_file(bmp8, session.reference(first + "-256.bmp", kind.first, "--type", "bmp8", "--frames",
                                      "current"))
    opened += [bmp, bmp8]

    if kind.script:
        folder = os.path.join(out, "script")
        os.makedirs(folder)
        script = os.path.join(folder, first + ".txt")
        session.save(script, TYPE_SCRIPT)
        reference_folder = os.path.join(session.ref, "script")
        os.makedirs(reference_folder)
        session.cli("save", kind.first, os.path.join(reference_folder, first + ".txt"), "--type", "script",
                    "--frames", "current")
        # The pictures may still be coming when the script is complete.
        session.poll(lambda: sorted(os.listdir(folder)) == sorted(os.listdir(reference_folder)),
                     SAVE_TIMEOUT, "the exported files are missing")
        same_tree(folder, reference_folder)
        opened.append(script)

    if kind.contour:
        contour = os.path.join(out, first + ".dat")
        session.save_contour(contour)
        reference = os.path.join(session.ref, first + ".dat")
        session.cli("contour", kind.first, reference)
        same_file(contour, reference)

    # The second document, opened through the open dialog, becomes the active one.
    session.open_by_dialog(kind.second)
    second_gif = os.path.join(out, second + ".gif")
    session.save(second_gif, TYPE_GIF)
    same_file(second_gif, session.reference(second + ".gif", kind.second))

    # Save settings changed in their dialog, then saved again. The palette is built from the frame
    # shown when 最適 is pressed; an all-frames save leaves another frame shown, so it comes last.
    session.set_all_frames_optimal_palette()
    optimal8 = os.path.join(out, second + "-optimal.bmp")
    session.save(optimal8, TYPE_BMP8)
    same_file(optimal8, session.reference(second + "-optimal.bmp", kind.second, "--type", "bmp8", "--frames",
                                          "current", "--palette", "optimal"))
    all_gif = os.path.join(out, second + "-all.gif")
    session.save(all_gif, TYPE_GIF)
    same_file(all_gif, session.reference(second + "-all.gif", kind.second, "--frames", "all", "--palette",
                                         "optimal"))
    second_info = session.info(kind.second)
    # A script's steps repeat pictures; the other kinds write one picture a frame.
    if name != "script":
        expect_info(session, all_gif, second_info["frames"], second_info["width"], second_info["height"])
    opened += [second_gif, all_gif, optimal8]

    session.exit_program()
    session.open_back(opened)


# --- the GIF quality options --------------------------------------------------------------------


def first_frame(session):
    log("move: 操作 > 先頭に移動")
    session.menu("alt+o", "t")


def quality_scenario(session, name):
    """高画質 with local palettes and a colour count, both kinds of dithering and frame optimisation chosen in
    保存画像の設定, each save compared byte for byte with tarvo-cli's for the same options. The optimise box is
    disabled while a background colour is chosen (restore-background disposal) and keeps its tick."""
    made = os.path.join(session.work, "made")
    os.makedirs(made)
    # Eight frames of 64 x 48, a scene change in the middle, so that local palettes pay; as a GIF of
    # its own, so that every dialog starts from the picture's colour table as tarvo-cli does.
    movie = os.path.join(made, "scenes.mp4")
    session.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc=size=64x48:rate=10:duration=0.4[a];"
                 "mandelbrot=size=64x48:rate=10,trim=duration=0.4,setpts=PTS-STARTPTS[b];"
                 "[a][b]concat=n=2:v=1:a=0", "-c:v", "libx264", "-pix_fmt", "yuv420p", movie], check=True)
    source = os.path.join(made, "scenes.gif")
    session.cli("save", movie, source, "--frames", "all", "--palette", "quality-local")
    background = 35
    cases = {
        "local-fs": ("--palette", "quality-local", "--dither", "fs", "--optimize"),
        "ordered-background": ("--palette", "quality", "--dither", "ordered", "--optimize", "--background",
                               background),
        "ordered": ("--palette", "quality", "--dither", "ordered", "--optimize"),
    }
    references = {case: session.reference(case + ".gif", source, "--frames", "all", *options)
                  for case, options in cases.items()}
    # Each choice changes the file: a dialog that dropped one would not give tarvo-cli's bytes.
    for case, options in (("global", ("--palette", "quality", "--dither", "fs", "--optimize")),
                          ("whole", ("--palette", "quality-local", "--dither", "fs")),
                          ("no-dither", ("--palette", "quality-local", "--optimize"))):
        other = session.reference(case + ".gif", source, "--frames", "all", *options)
        if filecmp.cmp(other, references["local-fs"], shallow=False):
            raise Failure("tarvo-cli writes the same file with %s as with %s" %
                          (" ".join(options), " ".join(cases["local-fs"])))
    if filecmp.cmp(references["ordered"], references["ordered-background"], shallow=False):
        raise Failure("a background colour does not change tarvo-cli's file")

    session.start_program(source)

    # 高画質, ﾛｰｶﾙﾊﾟﾚｯﾄ, ディザ with 誤差拡散; すべてのﾌﾚｰﾑ and ﾌﾚｰﾑを最適化する. The last mnemonic
    # leaves the focus on the palette page, so Ctrl+Tab puts it on the GIF page's first control.
    log("settings: 高画質, ﾛｰｶﾙﾊﾟﾚｯﾄ, ディザ 誤差拡散, all frames, ﾌﾚｰﾑを最適化する")
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    session.press("alt+q", "alt+l", "alt+d", "alt+e", "ctrl+Tab")
    session.keys("space")
    session.press("alt+z")
    session.keys("Return")
    session.wait_gone(SETTINGS_DIALOG)
    saved = os.path.join(session.out, "local-fs.gif")
    session.save(saved, TYPE_GIF)
    same_file(saved, references["local-fs"])

    # ﾛｰｶﾙﾊﾟﾚｯﾄ off, ﾊﾟﾀｰﾝ; a background colour (the button after the dither choice), after which
    # the optimise box is disabled: its mnemonic does nothing.
    # The dialog starts from the colour table of the frame shown: the first, as for tarvo-cli.
    first_frame(session)
    log("settings: ﾛｰｶﾙﾊﾟﾚｯﾄ off, ﾊﾟﾀｰﾝ, background colour %d, ﾌﾚｰﾑを最適化する pressed while disabled" %
        background)
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    session.press("alt+l", "alt+p")
    # Back along the rows from ﾊﾟﾀｰﾝ: ディザ, B, G, R, the transparent colour's button, the background's.
    session.keys(*(["shift+Tab"] * 6), "space")
    session.pick_color(background)
    session.wait_window(SETTINGS_DIALOG)
    session.press("ctrl+Tab", "alt+z")
    session.screenshot("optimize-disabled")
    session.keys("Return")
    session.wait_gone(SETTINGS_DIALOG)
    saved = os.path.join(session.out, "ordered-background.gif")
    session.save(saved, TYPE_GIF)
    same_file(saved, references["ordered-background"])

    # 選択しない for the background: the box is enabled again, still ticked.
    first_frame(session)
    log("settings: background 選択しない")
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    session.press("alt+p")
    session.keys(*(["shift+Tab"] * 6), "space")
    session.wait_window(COLOR_DIALOG)
    session.keys("Tab", "space")
    session.wait_gone(COLOR_DIALOG)
    session.wait_window(SETTINGS_DIALOG)
    session.press("ctrl+Tab")
    session.keys("Return")
    session.wait_gone(SETTINGS_DIALOG)
    saved = os.path.join(session.out, "ordered.gif")
    session.save(saved, TYPE_GIF)
    same_file(saved, references["ordered"])

    # A movie: the program reads its frames again for the steps where tarvo-cli keeps those it read for
    # the palette; the files are the same.
    # The colour count typed into 色数 (the mnemonic selects what the box holds).
    session.open_by_dialog(movie)
    # 非可逆圧縮 ticked, its level typed into the box after it.
    log("settings: 高画質 of 48 colours, ディザ 誤差拡散, 非可逆圧縮 60, all frames (movie)")
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    session.press("alt+q", "alt+n")
    session.type_text("48")
    session.screenshot("colour-count")
    session.press("alt+d", "alt+e", "alt+y")
    session.keys("Tab")
    session.type_text("60")
    session.press("ctrl+Tab")
    session.keys("space", "Return")
    session.wait_gone(SETTINGS_DIALOG)
    saved = os.path.join(session.out, "movie-fs.gif")
    session.save(saved, TYPE_GIF)
    reference = session.reference("movie-fs.gif", movie, "--frames", "all", "--palette", "quality:48",
                                  "--dither", "fs", "--lossy=60")
    for other, options in (("movie-fs-256.gif", ("--palette", "quality", "--lossy=60")),
                           ("movie-fs-lossless.gif", ("--palette", "quality:48"))):
        if filecmp.cmp(reference, session.reference(other, movie, "--frames", "all", "--dither", "fs", *options),
                       shallow=False):
            raise Failure("tarvo-cli writes the same file with %s" % " ".join(options))
    same_file(saved, reference)

    session.exit_program()


# --- window layout, checked on screenshots --------------------------------------------------------


class Screen:
    def __init__(self, grab):
        self.width, self.height, self.rows = grab

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[x * 3:x * 3 + 3])


def empty_area(session):
    """The MDI area of the main window with no child open: the uniform rectangle around its centre."""
    window = session.main_window()
    geometry = session.run(["xdotool", "getwindowgeometry", "--shell", window], check=True).decode()
    values = dict(line.split("=") for line in geometry.split())
    x0, y0 = int(values["X"]), int(values["Y"])
    cx, cy = x0 + int(values["WIDTH"]) // 2, y0 + int(values["HEIGHT"]) // 2
    screen = Screen(session.grab())
    background = screen.pixel(cx, cy)

    def extent(dx, dy):
        x, y = cx, cy
        while 0 <= x + dx < screen.width and 0 <= y + dy < screen.height and \
                screen.pixel(x + dx, y + dy) == background:
            x, y = x + dx, y + dy
        return x, y

    left, top, right, bottom = extent(-1, 0)[0], extent(0, -1)[1], extent(1, 0)[0], extent(0, 1)[1]
    if right - left < 400 or bottom - top < 300:
        session.screenshot("area")
        raise Failure("no empty MDI area found (%d x %d)" % (right - left + 1, bottom - top + 1))
    return background, (left, top, right, bottom)


def children_box(screen, background, area):
    """The bounding box of everything drawn over the empty area's colour: the child windows."""
    left, top, right, bottom = area
    xs, ys = [], []
    for y in range(top, bottom + 1):
        row = screen.rows[y]
        for x in range(left, right + 1):
            if tuple(row[x * 3:x * 3 + 3]) != background:
                xs.append(x)
                ys.append(y)
                break
        for x in range(right, left - 1, -1):
            if tuple(row[x * 3:x * 3 + 3]) != background:
                xs.append(x)
                break
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def settled_box(session, background, area, message):
    """The children's box once two screenshots in a row agree."""
    last = [None]

    def settled():
        box = children_box(Screen(session.grab()), background, area)
        stable = box is not None and box == last[0]
        last[0] = box
        return box if stable else None

    return session.poll(settled, WINDOW_TIMEOUT, message, step=0.2)


def run_from_edge(screen, colour, start, step, limit):
    """How many pixels from start, going by step, until the first pixel of colour (limit if none)."""
    x, y = start
    for count in range(limit):
        if screen.pixel(x, y) == colour:
            return count
        x, y = x + step[0], y + step[1]
    return limit


def layout_scenario(session, name):
    made = os.path.join(session.work, "made")
    os.makedirs(made)
    first = os.path.join(made, "sunrise.gif")
    second = os.path.join(made, "sunrise-copy.gif")
    shutil.copy(os.path.join(session.args.samples, "sunrise.gif"), first)
    shutil.copy(first, second)
    # A one-colour 1280 x 720 picture: its child's edges are found by where the colour stops.
    big = os.path.join(made, "big.gif")
    session.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "color=c=0xff00ff:s=1280x720", "-frames:v", "1", big], check=True)

    session.start_program()
    background, area = empty_area(session)
    left, top, right, bottom = area

    # Cascade: two children of one size, each keeps its size, one title bar apart from the top left.
    session.open_by_dialog(first)
    x0, y0, x1, y1 = settled_box(session, background, area, "the child window did not appear")
    width, height = x1 - x0 + 1, y1 - y0 + 1
    session.open_by_dialog(second)
    settled_box(session, background, area, "the second child window did not appear")
    log("cascade: ｳｨﾝﾄﾞｳ > 重ねて表示 (one child %d x %d)" % (width, height))
    session.menu("alt+w", "c")
    last = [None]

    def cascaded():
        box = children_box(Screen(session.grab()), background, area)
        last[0] = box
        if box is None:
            return False
        x0, y0, x1, y1 = box
        return abs(x0 - left) <= 3 and abs(y0 - top) <= 3 and width < x1 - x0 + 1 <= width + 80 and \
            height < y1 - y0 + 1 <= height + 80

    try:
        session.poll(cascaded, WINDOW_TIMEOUT, "", step=0.2)
    except Failure:
        x0, y0, x1, y1 = last[0] or (left, top, left - 1, top - 1)
        raise Failure("after cascading the children cover %d x %d at +%d+%d of the area, expected two "
                      "windows of %d x %d one title bar apart at its top left (%s)" %
                      (x1 - x0 + 1, y1 - y0 + 1, x0 - left, y0 - top, width, height,
                       session.screenshot("cascade")))
    session.screenshot("cascade")

    # A child larger than the main window at 200 %: the area gets scroll bars that bring its right
    # and bottom edges (its close button, its own scroll bars) into view.
    session.open_by_dialog(big)
    log("zoom: 表示 > ｻｲｽﾞ変更 > 200%")
    session.menu("alt+v", "z", "Down", "Down", "Down", "Down", "Return")
    # A save writes the picture at the zoom shown: this one is twice the picture's size.
    zoomed = os.path.join(session.out, "big-200.bmp")
    session.save(zoomed, TYPE_BMP)
    expect_info(session, zoomed, 1, 2560, 1440)
    same_file(zoomed, session.reference("big-200.bmp", big, "--type", "bmp", "--frames", "current", "--zoom",
                                        200))
    middle = ((left + right) // 2, (top + bottom) // 2)

    def magenta_in_middle():
        red, green, blue = Screen(session.grab()).pixel(*middle)
        return red > 200 and green < 60 and blue > 200 and (red, green, blue)

    # The picture's colour as the screen shows it (the GIF's palette rounds it).
    magenta = session.poll(magenta_in_middle, WINDOW_TIMEOUT, "the big picture does not fill the area")
    screen = Screen(session.grab())
    shot = session.screenshot("zoomed")
    # Run of other colours from the area's right and bottom edges into the picture: a scroll bar.
    right_run = run_from_edge(screen, magenta, (right, middle[1]), (-1, 0), 200)
    bottom_run = run_from_edge(screen, magenta, (middle[0], bottom), (0, -1), 200)
    if right_run < 8 or bottom_run < 8:
        raise Failure("no scroll bars in the area beside the big child (%d and %d px from the right and "
                      "bottom edges before its picture; %s)" % (right_run, bottom_run, shot))
    # The wheel over the area's own scroll bars moves them to their ends.
    session.xdo("mousemove", middle[0], bottom - 3)
    session.xdo("click", "--repeat", 40, "--delay", 15, 5)
    session.xdo("mousemove", right - 3, middle[1])
    session.xdo("click", "--repeat", 40, "--delay", 15, 5)
    runs = [None]

    def edges_in_view():
        scrolled = Screen(session.grab())
        runs[0] = (run_from_edge(scrolled, magenta, (right, middle[1]), (-1, 0), 200),
                   run_from_edge(scrolled, magenta, (middle[0], bottom), (0, -1), 200))
        return runs[0][0] > right_run + 1 and runs[0][1] > bottom_run + 1

    try:
        session.poll(edges_in_view, WINDOW_TIMEOUT, "", step=0.2)
    except Failure:
        raise Failure("scrolling the area does not bring the big child's right and bottom edges into view "
                      "(%d -> %d px from the right, %d -> %d px from the bottom; %s)" %
                      (right_run, runs[0][0], bottom_run, runs[0][1], session.screenshot("scrolled")))
    session.screenshot("scrolled")
    right_after, bottom_after = runs[0]
    log("scroll: edges %d/%d px before, %d/%d px after" % (right_run, bottom_run, right_after, bottom_after))
    session.exit_program()


# --- saves that end early: a window closed, the program quit, a signal, a full disk ------------------


def make_long_gif(session, name, frames, size="160x120"):
    """A GIF of many frames, so that a save at one frame a tick runs for a while."""
    made = os.path.join(session.work, "made")
    os.makedirs(made, exist_ok=True)
    movie = os.path.join(made, name + ".mp4")
    session.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc=size=%s:rate=25" % size, "-frames:v", str(frames), "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", movie], check=True)
    gif = os.path.join(made, name + ".gif")
    session.cli("save", movie, gif, "--frames", "all")
    return gif


def choose_all_frames(session):
    """保存画像の設定: すべてのﾌﾚｰﾑ, the GIF page's first control."""
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    session.press("ctrl+Tab", "alt+a")
    session.keys("Return")
    session.wait_gone(SETTINGS_DIALOG)


def start_save(session, path, file_type, overwrite):
    """ファイル > 画像の保存 into path; the save then runs on the view's timer."""
    log("save (left running): %s" % os.path.relpath(path, session.work))
    session.menu("alt+f", "d")
    session.fill_file_dialog(SAVE_DIALOG, path, file_type)
    if overwrite:
        session.wait_window(OVERWRITE_DIALOG)
        session.keys("Return")
        session.wait_gone(OVERWRITE_DIALOG)
    time.sleep(1.0)
    session.check_program()


def debris(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".tarvo-"))


def expect_kept(folder, before, what):
    """Every file of the folder as it was, and nothing beside it."""
    after = snapshot(folder)
    if after != before:
        raise Failure("%s: the folder changed (%s -> %s)" % (what, sorted(before), sorted(after)))


def snapshot(folder):
    files = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as data:
            files[name] = data.read()
    return files


def answer_abandon(session, abandon):
    """The question before a save is abandoned: 継続 has the focus; the next button is 中断して閉じる."""
    session.wait_window(MAIN_WINDOW, count=2)
    session.screenshot("abandon-question")
    session.keys(*(["Tab", "space"] if abandon else ["Escape"]))
    session.poll(lambda: len(session.windows(MAIN_WINDOW)) <= 1, WINDOW_TIMEOUT, "the question stays open")


def abandon_scenario(session, name):
    gif = make_long_gif(session, "long", 250)
    target = os.path.join(session.out, "old.gif")
    session.cli("save", gif, target, "--frames", "1-12")
    before = snapshot(session.out)

    # Ctrl+F4 during a save asks; 継続 goes on saving, 中断して閉じる drops what was written.
    session.start_program(gif)
    choose_all_frames(session)
    start_save(session, target, TYPE_GIF, overwrite=True)
    log("close: Ctrl+F4 during the save, 継続, then 中断して閉じる")
    session.keys("ctrl+F4")
    answer_abandon(session, False)
    time.sleep(0.5)
    session.check_program()
    session.keys("ctrl+F4")
    answer_abandon(session, True)
    expect_kept(session.out, before, "closed during a save")
    # The window went: the program is back at its no-document menu, where ｳｨﾝﾄﾞｳ is absent.
    shot = session.screenshot("closed")
    # Quitting during a save over the old file.
    session.open_by_dialog(gif)
    choose_all_frames(session)
    start_save(session, target, TYPE_GIF, overwrite=True)
    log("quit: ｱﾌﾟﾘｹｰｼｮﾝの終了 during the save, 中断して閉じる")
    session.menu("alt+f", "x")
    answer_abandon(session, True)
    try:
        status = session.program.wait(PROGRAM_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after 中断して閉じる (%s)" % shot)
    if status != 0:
        raise Failure("the program ended with status %d" % status)
    session.program = None
    expect_kept(session.out, before, "quit during a save")

    # SIGTERM during a GIF save, then during a script export appending to an old one.
    for signal_name, signal_number in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
        session.start_program(gif)
        choose_all_frames(session)
        start_save(session, target, TYPE_GIF, overwrite=True)
        log("signal: %s during the GIF save" % signal_name)
        expect_signalled(session, signal_number)
        expect_kept(session.out, before, "%s during a GIF save" % signal_name)

    folder = os.path.join(session.out, "script")
    os.makedirs(folder)
    script = os.path.join(folder, "long.txt")
    session.cli("save", gif, script, "--type", "script", "--frames", "1-5")
    kept = snapshot(folder)
    session.start_program(gif)
    choose_all_frames(session)
    start_save(session, script, TYPE_SCRIPT, overwrite=True)
    log("signal: SIGTERM during the script export")
    expect_signalled(session, signal.SIGTERM)
    expect_kept(folder, kept, "SIGTERM during a script export")


def expect_signalled(session, number):
    session.program.send_signal(number)
    try:
        status = session.program.wait(PROGRAM_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end on signal %d" % number)
    if status != 128 + number:
        raise Failure("the program ended with status %d on signal %d, expected %d" % (status, number,
                                                                                    128 + number))
    session.program = None


def full_disk_scenario(session, name):
    gif = make_long_gif(session, "long", 250, "320x240")
    full = os.path.join(session.work, "full")
    os.makedirs(full)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", full],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if mounted.returncode != 0:
        log("SKIP: a small tmpfs cannot be mounted here (%s)" % mounted.stderr.decode(errors="replace").strip())
        return
    try:
        session.start_program(gif)
        choose_all_frames(session)
        target = os.path.join(full, "full.gif")
        log("save: all 250 frames into a 256 KiB tmpfs")
        started = time.monotonic()
        start_save(session, target, TYPE_GIF, overwrite=False)
        session.wait_window(MAIN_WINDOW, count=2)
        elapsed = time.monotonic() - started
        shot = session.screenshot("disk-full")
        log("reported after %.1f s" % elapsed)
        # One frame a tick: the whole save would take 25 s.
        if elapsed > 12:
            raise Failure("the full disk was reported only after %.1f s (%s)" % (elapsed, shot))
        session.keys("Return")
        session.poll(lambda: len(session.windows(MAIN_WINDOW)) <= 1, WINDOW_TIMEOUT, "the message stays open")
        if os.listdir(full):
            raise Failure("the full disk holds %s" % os.listdir(full))
        session.exit_program()
    finally:
        session.close()
        subprocess.run(["umount", full])


def type_range(session, first, last):
    """From the palette page: the GIF page, 指定したﾌﾚｰﾑ by its mnemonic, then 開始ﾌﾚｰﾑ and 終了ﾌﾚｰﾑ, each
    number box one Tab stop."""
    session.press("ctrl+Tab", "alt+r")
    for number in (first, last):
        session.keys("Tab", "ctrl+a")
        session.type_text(str(number))


def set_fast_save(session):
    """ｳｨﾝﾄﾞｳ > ｵﾌﾟｼｮﾝ: the third check box, 画像の保存を最高速で行う."""
    log("option: 画像の保存を最高速で行う")
    session.menu("alt+w", "o")
    session.wait_window("^ｵﾌﾟｼｮﾝ$")
    session.keys("Tab", "Tab", "space", "Return")
    session.wait_gone("^ｵﾌﾟｼｮﾝ$")


def fast_scenario(session, name):
    # A script's range after moving to its last frame: the pictures of the range, not of the frame shown.
    pino = os.path.join(session.args.samples, "pino", "pino.txt")
    session.start_program(pino)
    log("settings: 指定したﾌﾚｰﾑ 2 to 5, then → (last frame)")
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    type_range(session, 2, 5)
    session.keys("Tab", "Return")
    session.wait_gone(SETTINGS_DIALOG)
    session.main_window()
    session.keys("Right")
    ranged = os.path.join(session.out, "pino-2-5.gif")
    session.save(ranged, TYPE_GIF)
    same_file(ranged, session.reference("pino-2-5.gif", pino, "--frames", "2-5"))
    exported = os.path.join(session.out, "script")
    os.makedirs(exported)
    session.keys("Right")
    session.save(os.path.join(exported, "pino.txt"), TYPE_SCRIPT)
    reference = os.path.join(session.ref, "script")
    os.makedirs(reference)
    session.cli("save", pino, os.path.join(reference, "pino.txt"), "--type", "script", "--frames", "2-5")
    session.poll(lambda: sorted(os.listdir(exported)) == sorted(os.listdir(reference)), SAVE_TIMEOUT,
                 "the exported files are missing")
    same_tree(exported, reference)

    # The fast save: all 250 frames (25 s at one frame a tick) in a few seconds, tarvo-cli's bytes.
    gif = make_long_gif(session, "long", 250)
    set_fast_save(session)
    session.open_by_dialog(gif)
    choose_all_frames(session)
    fast = os.path.join(session.out, "fast.gif")
    started = time.monotonic()
    session.save(fast, TYPE_GIF)
    elapsed = time.monotonic() - started
    log("fast save of 250 frames: %.1f s" % elapsed)
    same_file(fast, session.reference("fast.gif", gif, "--frames", "all"))
    if elapsed > 15:
        raise Failure("the fast save of 250 frames took %.1f s" % elapsed)
    session.exit_program()
    # The option is kept in the settings.
    with open(os.path.join(session.home, ".config", "Zirovazu", "Tarvo.conf"), encoding="utf-8") as conf:
        if "FastSave=1" not in conf.read():
            raise Failure("the fast save option is not kept in the settings")
    session.start_program()
    session.open_by_dialog(gif)
    session.menu("alt+w", "o")
    session.wait_window("^ｵﾌﾟｼｮﾝ$")
    session.screenshot("option-kept")
    session.keys("Escape")
    session.wait_gone("^ｵﾌﾟｼｮﾝ$")
    session.exit_program()


# --- the save settings by keys alone ------------------------------------------------------------------


def keys_scenario(session, name):
    """保存画像の設定 driven by keys only, in the order the controls are laid out: 標準 by its mnemonic,
    Tab along the first row and on down to R and G, whose bars move by the arrow keys; Ctrl+Tab to the
    GIF page, 指定したﾌﾚｰﾑ by its mnemonic, the numbers typed and stepped with Up (each number box one
    Tab stop). The save equals tarvo-cli's with the same settings."""
    source = os.path.join(session.args.samples, "sunrise.gif")
    session.start_program(source)
    log("settings by keys: 標準, R +10, G -5, frames 2 to 3, interval 7 stepped up to 9")
    session.menu("alt+f", "m")
    session.wait_window(SETTINGS_DIALOG)
    # The focus starts on 標準, pressed by its mnemonic; then 白黒, 最適, 高画質 (ﾛｰｶﾙﾊﾟﾚｯﾄ is for 高画質
    # only), 最適ﾊﾟﾗﾒｰﾀ, the two colour buttons: R.
    session.press("alt+s")
    session.keys(*(["Tab"] * 7), *(["Right"] * 10), "Tab", *(["Left"] * 5))
    session.screenshot("palette-keys")
    type_range(session, 2, 3)
    session.keys("Tab", "ctrl+a")
    session.type_text("7")
    session.keys("Up", "Up", "Tab")
    session.screenshot("gif-keys")
    session.keys("Return")
    session.wait_gone(SETTINGS_DIALOG)
    saved = os.path.join(session.out, "keys.gif")
    session.save(saved, TYPE_GIF)
    same_file(saved, session.reference("keys.gif", source, "--frames", "2-3", "--palette", "standard",
                                       "--adjust", "10,-5,0", "--interval", "90"))
    session.exit_program()


# --- window placement and dialog frames, checked on the screen ---------------------------------------


def fixed_size(session, window):
    """Whether the window manager is told that the window has one size only."""
    hints = session.run(["xprop", "-id", window, "WM_NORMAL_HINTS"]).decode()
    sizes = {}
    for line in hints.splitlines():
        for kind in ("minimum", "maximum"):
            if "program specified %s size:" % kind in line:
                sizes[kind] = line.split(":", 1)[1].strip()
    return sizes.get("minimum") is not None and sizes.get("minimum") == sizes.get("maximum")


def placement_scenario(session, name):
    """Small windows are wide enough for their titles; new windows are placed one title bar apart
    inside the MDI area, none cut off at its edges; the program's dialogs and message boxes are of
    one size (no resizing, no maximising)."""
    made = os.path.join(session.work, "made")
    os.makedirs(made)
    small = os.path.join(made, "small-picture.bmp")
    session.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "color=c=0x00ff00:s=16x12", "-frames:v", "1", small], check=True)
    half = os.path.join(made, "half-size.gif")
    shutil.copy(os.path.join(session.args.samples, "sunrise.gif"), half)
    copies = []
    for index in range(6):
        copy = os.path.join(made, "window-%d.gif" % index)
        shutil.copy(os.path.join(session.args.samples, "sunrise.gif"), copy)
        copies.append(copy)
    session.start_program()
    background, area = empty_area(session)
    left, top, right, bottom = area
    # Small windows are wide enough for their titles (more than 8 px a character in any font used
    # here), while a save still writes the picture at the zoom shown.
    for path, zoom in ((small, 100), (half, 50)):
        title = os.path.basename(path)
        session.open_by_dialog(path)
        if zoom == 50:
            session.menu("alt+v", "z", "Return")
        saved = os.path.join(session.out, "small-%d.bmp" % zoom)
        session.save(saved, TYPE_BMP)
        same_file(saved, session.reference(os.path.basename(saved), path, "--type", "bmp", "--frames", "current",
                                           "--zoom", zoom))
        x0, y0, x1, y1 = settled_box(session, background, area, "the child window did not appear")
        shot = session.screenshot("small-%d" % zoom)
        log("placement: the window of %s at %d %% is %d px wide" % (title, zoom, x1 - x0 + 1))
        if x1 - x0 + 1 < 8 * len(title):
            raise Failure("the window of %s is %d px wide, too narrow for its title (%s)" % (title, x1 - x0 + 1, shot))
        session.keys("ctrl+F4")
        session.poll(lambda: children_box(Screen(session.grab()), background, area) is None, WINDOW_TIMEOUT,
                     "the window of %s did not close" % title, step=0.2)
    for copy in copies:
        session.open_by_dialog(copy)
    box = settled_box(session, background, area, "the child windows did not appear")
    shot = session.screenshot("placement")
    x0, y0, x1, y1 = box
    log("placement: six windows cover %d x %d at +%d+%d of the %d x %d area" %
        (x1 - x0 + 1, y1 - y0 + 1, x0 - left, y0 - top, right - left + 1, bottom - top + 1))
    if x1 >= right - 1 or y1 >= bottom - 1:
        raise Failure("a new window reaches the area's edge: the windows cover up to +%d+%d of %d x %d (%s)" %
                      (x1 - left, y1 - top, right - left + 1, bottom - top + 1, shot))
    if x1 - x0 > 2 * (y1 - y0) + 200:
        raise Failure("the new windows are placed in a row, not cascaded (%s)" % shot)
    for title, keys in ((SETTINGS_DIALOG, ("alt+f", "m")), ("^ｵﾌﾟｼｮﾝ$", ("alt+w", "o")),
                        ("^Tarvo のﾊﾞｰｼﾞｮﾝ情報$", ("alt+h", "a"))):
        session.menu(*keys)
        window = session.wait_window(title)
        if not fixed_size(session, window):
            raise Failure("the dialog %s can be resized (%s)" % (title, session.screenshot("resizable")))
        session.keys("Escape")
        session.wait_gone(title)
    session.exit_program()


SCENARIOS = {"gif": save_scenario, "bmp": save_scenario, "script": save_scenario, "movie": save_scenario,
             "layout": layout_scenario, "quality": quality_scenario, "abandon": abandon_scenario,
             "fulldisk": full_disk_scenario, "fast": fast_scenario, "keys": keys_scenario,
             "placement": placement_scenario}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarvo", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    session = Session(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.monotonic()
    try:
        session.start_display()
        SCENARIOS[args.scenario](session, args.scenario)
    except (Failure, subprocess.TimeoutExpired) as failure:
        try:
            log("screenshot: %s" % session.screenshot("failure"))
        except Exception:
            pass
        log("FAIL: %s" % failure)
        return 1
    finally:
        session.close()
        session.keep()
    log("passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
