#!/usr/bin/env python3
"""Paired runs of a Velmora command and its outside peer, and the table of medians.

Each pair runs the two commands back to back (Velmora first in odd pairs, the peer first in even
ones), so a machine that speeds up or slows down touches both alike; the ratio is taken pair by
pair and its median reported. After one warm-up pair that is not counted.

  paired.py wall NAME RUNS -- VELMORA_CMD -- PEER_CMD
      whole-process wall time of each command (both are shell command lines)
  paired.py printed NAME RUNS -- VELMORA_CMD -- PEER_CMD
      the milliseconds each command prints as the first field of its output
  paired.py frame NAME RUNS -- VELMORA_CMD -- PEER_CMD
      time from start to the first painted window on $DISPLAY (the command is then ended)
  paired.py table FILE...
      the table of the rows the other modes appended to FILE

Each measuring mode appends one JSON row to $BENCH_ROWS.
"""
import ctypes
import json
import os
import signal
import statistics
import subprocess
import sys
import time


def run_wall(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, shell=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    out = process.stdout.read().decode(errors="replace")
    err = process.stderr.read().decode(errors="replace")
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (process.returncode, command, err))
    return {"seconds": elapsed, "rss_mib": usage.ru_maxrss / 1024.0, "output": out.strip()}


def run_printed(command):
    result = run_wall(command)
    result["seconds"] = float(result["output"].split()[0]) / 1000.0
    return result


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Looks for a top-level window that is shown and painted (more than one colour in it)."""

    VIEWABLE = 2
    Z_PIXMAP = 2

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window may go away between two requests; such errors are expected, not fatal.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore = handler_type(lambda display, event: 0)
        self.x.XSetErrorHandler(self.ignore)
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit("no X display")
        self.root = self.x.XDefaultRootWindow(self.display)

    def painted_window(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return False
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        for window in windows:
            attributes = XWindowAttributes()
            if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
                continue
            if attributes.map_state != self.VIEWABLE or attributes.width < 50 or attributes.height < 50:
                continue
            if self.has_content(window, attributes.width, attributes.height):
                return True
        return False

    # Rows read per poll, evenly spaced and always including the middle one, where a centred label's
    # text lies. Reading rows instead of the whole window keeps a poll short at any window height and
    # keeps the X server, which the starting program also waits on, mostly free.
    ROWS = 17

    def has_content(self, window, width, height):
        first = None
        for row in range(self.ROWS):
            y = (height - 1) * row // (self.ROWS - 1)
            image = self.x.XGetImage(self.display, window, 0, y, width, 1, 0xFFFFFFFF, self.Z_PIXMAP)
            if not image:
                return False
            data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line)[:4 * width]
            self.x.XDestroyImage(image)
            # The fourth byte of a 24-bit pixel is padding, so only the three colour bytes count.
            channels = [data[i::4] for i in range(3)]
            if any(channel.count(channel[0]) != width for channel in channels):
                return True
            pixel = data[:3]
            if first is not None and pixel != first:
                return True
            first = pixel
        return False


def run_frame(command, screen=None):
    screen = screen or Screen()
    start = time.perf_counter()
    process = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    deadline = start + 60
    try:
        while time.perf_counter() < deadline:
            if screen.painted_window():
                return {"seconds": time.perf_counter() - start, "rss_mib": 0.0, "output": ""}
            if process.poll() is not None:
                sys.exit("ended before showing a window: %s" % command)
            time.sleep(0.002)
        sys.exit("no window within 60 s: %s" % command)
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        # Let the window disappear before the next run looks for one.
        while screen.painted_window() and time.perf_counter() < deadline + 10:
            time.sleep(0.01)


def measure(mode, name, runs, velmora, peer):
    run = {"wall": run_wall, "printed": run_printed, "frame": run_frame}[mode]
    run(velmora)
    run(peer)
    ours, theirs = [], []
    for i in range(runs):
        if i % 2 == 0:
            ours.append(run(velmora))
            theirs.append(run(peer))
        else:
            theirs.append(run(peer))
            ours.append(run(velmora))
    row = {
        "name": name,
        "velmora": statistics.median(r["seconds"] for r in ours),
        "peer": statistics.median(r["seconds"] for r in theirs),
        "ratio": statistics.median(a["seconds"] / b["seconds"] for a, b in zip(ours, theirs)),
        "ratio_min": min(a["seconds"] / b["seconds"] for a, b in zip(ours, theirs)),
        "ratio_max": max(a["seconds"] / b["seconds"] for a, b in zip(ours, theirs)),
        "velmora_rss_mib": max(r["rss_mib"] for r in ours),
        "runs": runs,
    }
    # $BENCH_NOTE may quote fields of Velmora's last output: "stall {1} ms" -> its second field.
    note = os.environ.get("BENCH_NOTE", "")
    row["note"] = note.format(*ours[-1]["output"].split()) if note else ""
    with open(os.environ["BENCH_ROWS"], "a") as out:
        out.write(json.dumps(row, ensure_ascii=False) + "\n")
    print("  %-44s %s" % (name, format_row(row)), file=sys.stderr)


def seconds(value):
    return "%.3f s" % value if value < 10 else "%.1f s" % value


def format_row(row):
    return "%s | %s | %.2f × (%.2f–%.2f)" % (seconds(row["velmora"]), seconds(row["peer"]), row["ratio"],
                                              row["ratio_min"], row["ratio_max"])


def table(path):
    rows = [json.loads(line) for line in open(path, encoding="utf-8")]
    print("| measure | Velmora | peer | ratio (min–max) | Velmora peak RSS | note |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        rss = "%.0f MiB" % row["velmora_rss_mib"] if row["velmora_rss_mib"] else "–"
        print("| %s | %s | %s | %.2f × (%.2f–%.2f) | %s | %s |" % (
            row["name"], seconds(row["velmora"]), seconds(row["peer"]), row["ratio"], row["ratio_min"],
            row["ratio_max"], rss, row["note"]))


def main():
    mode = sys.argv[1]
    if mode == "table":
        table(sys.argv[2])
        return
    name, runs = sys.argv[2], int(sys.argv[3])
    rest = sys.argv[4:]
    if len(rest) != 4 or rest[0] != "--" or rest[2] != "--":
        sys.exit(__doc__)
    measure(mode, name, runs, rest[1], rest[3])


if __name__ == "__main__":
    main()
