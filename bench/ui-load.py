#!/usr/bin/env python3
"""The interface's cost while a drummer plays, measured from outside on the real program.

Starts a private Xvfb (with openbox) and a private JACK server (dummy backend), starts
tiskalon-studio from a build folder with a fresh HOME, and feeds grooves into its `midi_in`
port with tiskalon_groove_feeder (bench/feeder). CPU comes from /proc/PID/task/*/stat
(utime + stime), wake-ups from /proc/PID/task/*/status (voluntary + nonvoluntary context
switches). Nothing here is a pass/fail test; it prints figures.

    bench/ui-load.py <build-dir> [--feeder PATH] [--display 201] [--jack tk-bench]
                     [--period 64] [--only groove,idle,respond,metronome,shots] [--seconds 120]
                     [--shots-dir DIR]

groove:    dense (~65 note-ons/s) and sparse (~9/s) grooves for --seconds each; the message
           thread's and the whole process's CPU (% of one core) per 10 s interval, and the
           last 30 s against the first 30 s.
idle:      30 s with nothing playing on "Tocar", then 30 s on "Practicar": CPU and wake-ups
           per second of every thread.
respond:   20 and 50 strokes/s for 60 s each; meanwhile tab switches and "Grabar" clicks are
           sent through XTest, and the time until the window shows the other page (probe
           pixels polled with XGetImage) or the take's journal file appears is printed.
metronome: the metronome on with no song for 180 s; counts jackd's "not finished" lines.
shots:     screenshots at 1120x670, 1360x780 and 1001x613 with "Ver MIDI" on during a dense groove.
"""

import argparse
import ctypes
import ctypes.util
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CLK = os.sysconf("SC_CLK_TCK")


# ----------------------------------------------------------------------------- /proc
def read_threads(pid):
    """{tid: (name, cpu_seconds, context_switches)} of every thread of the process."""
    out = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            tid = int(os.path.basename(task))
            with open(f"{task}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1 : stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2 :].split()
            cpu = (int(fields[11]) + int(fields[12])) / CLK  # utime, stime
            switches = 0
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            out[tid] = (name, cpu, switches)
        except (OSError, ValueError):
            pass
    return out


def process_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2 :].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def per_thread_delta(before, after, seconds):
    rows = []
    for tid, (name, cpu, sw) in after.items():
        b = before.get(tid, (name, 0.0, 0))
        rows.append((tid, name, 100.0 * (cpu - b[1]) / seconds, (sw - b[2]) / seconds))
    return sorted(rows, key=lambda r: -r[3])


# ----------------------------------------------------------------------------- X11
class X:
    """XGetImage probes and XTest clicks through ctypes, so timing needs no subprocess."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xt = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + display)
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.root = self.x.XDefaultRootWindow(self.d)
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage = None  # a macro; XFree frees the struct, the data is leaked a little
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.xt.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xt.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    def pixels(self, points, window=None):
        out = []
        for (px, py) in points:
            img = self.x.XGetImage(self.d, int(window) if window else self.root, px, py, 1, 1, 0xFFFFFFFF, 2)
            out.append(self.x.XGetPixel(img, 0, 0) & 0xFFFFFF if img else None)
            if img:
                self.x.XFree(img)
        return out

    def park(self):
        """The pointer off the window, so that no hover state is part of an idle figure."""
        self.xt.XTestFakeMotionEvent(self.d, -1, 1595, 995, 0)
        self.x.XFlush(self.d)

    def click(self, px, py):
        """A click at a point of the window, through XTest: no process to start, so the time
        measured from here is the program's."""
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.d, ctypes.c_ulong(int(self.window)), ctypes.c_ulong(self.root), px, py,
                                     ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        self.xt.XTestFakeMotionEvent(self.d, -1, rx.value, ry.value, 0)
        self.xt.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.xt.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XFlush(self.d)


# ----------------------------------------------------------------------------- set-up
class Rig:
    def __init__(self, args):
        self.args = args
        self.procs = []
        self.env = dict(os.environ)
        self.env["DISPLAY"] = f":{args.display}"
        self.env["JACK_DEFAULT_SERVER"] = args.jack
        self.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        self.env.pop("JACK_NO_START_SERVER", None)
        self.work = tempfile.mkdtemp(prefix="tiskalon-ui-load-")
        self.jack_log = None
        self.app = None
        self.x = None

    def spawn(self, cmd, log, **kw):
        f = open(os.path.join(self.work, log), "w")
        p = subprocess.Popen(cmd, stdout=f, stderr=subprocess.STDOUT, env=kw.pop("env", self.env), **kw)
        self.procs.append(p)
        return p

    def start_display(self):
        self.spawn(["Xvfb", f":{self.args.display}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], "xvfb.log")
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        self.spawn(["openbox"], "openbox.log")
        time.sleep(1)
        self.x = X(f":{self.args.display}")

    def start_jack(self, period):
        self.jack_log = os.path.join(self.work, f"jackd-{period}.log")
        self.jack = self.spawn(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", str(period)],
                               os.path.basename(self.jack_log))
        for _ in range(100):
            if subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("jackd did not start")

    def stop(self, p):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def start_app(self, width=1120, height=670):
        home = tempfile.mkdtemp(dir=self.work, prefix="home-")
        env = dict(self.env, HOME=home)
        self.app_home = home
        self.app = self.spawn([self.args.exe], "app.log", env=env)
        window = None
        for _ in range(300):
            r = subprocess.run(["xdotool", "search", "--pid", str(self.app.pid), "--name", "^Tiskalon Studio$"],
                               env=self.env, capture_output=True, text=True)
            ids = r.stdout.split()
            if ids and ids[-1] == window:
                break
            window = ids[-1] if ids else None
            time.sleep(0.2)
        self.window = window
        self.x.window = window
        for _ in range(100):
            if "Tiskalon Studio:midi_in" in subprocess.run(["jack_lsp"], env=self.env, capture_output=True,
                                                           text=True).stdout:
                break
            time.sleep(0.1)
        self.resize(width, height)
        time.sleep(3)  # start-up work (kit, library) settles

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowmove", self.window, "0", "0"], env=self.env)
        subprocess.run(["xdotool", "windowsize", self.window, str(width), str(height)], env=self.env)
        time.sleep(1.0)
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window], env=self.env,
                             capture_output=True, text=True).stdout
        g = dict(line.split("=") for line in geo.split())
        self.origin = (int(g["X"]), int(g["Y"]))
        self.size = (int(g["WIDTH"]), int(g["HEIGHT"]))

    def stop_app(self):
        if self.app is not None:
            self.stop(self.app)
            self.procs.remove(self.app)
            self.app = None

    def feeder(self, kind, seconds):
        return self.spawn([self.args.feeder, kind, str(seconds)], f"feeder-{kind}.log")

    def at(self, lx, ly):
        """Screen point of a point in the window's content at the scale of the design size."""
        s = min(self.size[0] / 1120.0, self.size[1] / 670.0, 1.0)
        return (int(lx * s), int(ly * s))

    def tab_points(self):
        # app/TopBarLayout: the tab strip is centred in the bar, 196 wide.
        w = min(self.size[0] / min(self.size[0] / 1120.0, self.size[1] / 670.0, 1.0), 10000)
        inner = w - 24
        brand = min(inner, 226)
        block = min(inner - brand, max(300, min(390, int(w) // 3)))
        x0 = 12 + inner - block
        centred = (w - 196) // 2
        min_x = 12 + brand + 3
        tab_x = min_x if centred < min_x else min(centred, max(x0 - 203, min_x))
        return self.at(tab_x + 4 + 46, 25), self.at(tab_x + 99 + 46, 25)

    def cleanup(self):
        for p in reversed(self.procs):
            self.stop(p)
        shutil.rmtree(self.work, ignore_errors=True)


def screenshot(rig, path):
    subprocess.run(["import", "-window", rig.window, path], env=rig.env, check=False)


# ----------------------------------------------------------------------------- stages
def message_thread_cpu(threads, pid):
    return threads.get(pid, ("", 0.0, 0))[1]


def run_groove(rig, kind, seconds):
    pid = rig.app.pid
    feeder = rig.feeder(kind, seconds + 5)
    time.sleep(1.0)
    rows = []
    t0 = time.monotonic()
    last = read_threads(pid)
    last_proc = process_cpu(pid)
    last_t = t0
    while time.monotonic() - t0 < seconds - 0.01:
        time.sleep(max(0.0, t0 + 10.0 * (len(rows) + 1) - time.monotonic()))
        now = read_threads(pid)
        now_proc = process_cpu(pid)
        t = time.monotonic()
        dt = t - last_t
        rows.append((100.0 * (message_thread_cpu(now, pid) - message_thread_cpu(last, pid)) / dt,
                     100.0 * (now_proc - last_proc) / dt))
        last, last_proc, last_t = now, now_proc, t
    rig.stop(feeder)
    print(f"\n{kind} groove, {seconds} s: CPU in % of one core per 10 s")
    print("  interval  message  process")
    for i, (m, p) in enumerate(rows):
        print(f"  {i * 10:4d}-{i * 10 + 10:<4d} {m:8.1f} {p:8.1f}")
    n = max(1, min(3, len(rows) // 2))
    first = statistics.mean(r[1] for r in rows[:n])
    lastp = statistics.mean(r[1] for r in rows[-n:])
    print(f"  whole run: process {statistics.mean(r[1] for r in rows):.1f} %, message thread "
          f"{statistics.mean(r[0] for r in rows):.1f} %; last {n * 10} s / first {n * 10} s = "
          f"{lastp / first if first > 0 else float('nan'):.2f}")
    return rows


def run_idle(rig, label, seconds=30):
    pid = rig.app.pid
    before = read_threads(pid)
    p0 = process_cpu(pid)
    time.sleep(seconds)
    after = read_threads(pid)
    p1 = process_cpu(pid)
    rows = per_thread_delta(before, after, seconds)
    total_wake = sum(r[3] for r in rows)
    print(f"\nidle on {label}, {seconds} s: process {100.0 * (p1 - p0) / seconds:.2f} % of one core, "
          f"{total_wake:.0f} wake-ups/s")
    print("  tid      thread            cpu %   wake-ups/s")
    for tid, name, cpu, wake in rows:
        if wake >= 0.5 or cpu >= 0.05:
            print(f"  {tid:<8d} {name:<16s} {cpu:6.2f} {wake:10.1f}")
    # The JACK client thread is the one that wakes once a period.
    period_rate = 48000.0 / rig.args.period
    jack = [r for r in rows if r[0] != pid and abs(r[3] - period_rate) < 0.35 * period_rate]
    if jack:
        print(f"  JACK thread {jack[0][0]} ({jack[0][3]:.0f}/s): the rest {total_wake - jack[0][3]:.0f}/s")


def probe_grid(rig):
    # Points over the page area (below the 50 px top bar), spread over the window.
    pts = []
    for fx in (0.1, 0.25, 0.4, 0.55, 0.7, 0.85):
        for fy in (0.2, 0.35, 0.5, 0.65, 0.8):
            pts.append(rig.at(int(1120 * fx), int(670 * fy)))
    return pts


def wait_for(predicate, limit=30.0, step=0.002, t0=None):
    t0 = time.monotonic() if t0 is None else t0
    while time.monotonic() - t0 < limit:
        if predicate():
            return time.monotonic() - t0
        time.sleep(step)
    return None


def run_respond(rig, rate, seconds=60):
    play_tab, practice_tab = rig.tab_points()
    pts = probe_grid(rig)
    x = rig.x
    # The two pages' probe colours, taken while calm.
    x.click(*play_tab)
    time.sleep(1.0)
    play_colours = x.pixels(pts, rig.window)
    x.click(*practice_tab)
    time.sleep(1.0)
    practice_colours = x.pixels(pts, rig.window)
    x.click(*play_tab)
    time.sleep(1.0)
    differing = [i for i in range(len(pts)) if play_colours[i] != practice_colours[i]]
    if len(differing) < 3:
        print("  the probe points do not tell the pages apart")
        return
    probe = [pts[i] for i in differing]
    want = {True: [play_colours[i] for i in differing], False: [practice_colours[i] for i in differing]}

    def shows(play):
        got = x.pixels(probe, rig.window)
        match = sum(1 for a, b in zip(got, want[play]) if a == b)
        return match >= 0.7 * len(probe)

    takes = os.path.join(rig.app_home, ".config", "Ombrelux", "Tomas")
    record = rig.at(*rig.args.record_button)
    feeder = rig.feeder(str(rate), seconds + 3)
    time.sleep(2.0)
    switches, clicks = [], []
    t0 = time.monotonic()
    on_play = True
    while time.monotonic() - t0 < seconds - 6:
        target = not on_play
        t_click = time.monotonic()
        x.click(*(play_tab if target else practice_tab))
        switches.append(wait_for(lambda: shows(target), t0=t_click))
        on_play = target
        time.sleep(1.0)
        if on_play:
            before = set(glob.glob(os.path.join(takes, "*")))
            t_click = time.monotonic()
            x.click(*record)
            clicks.append(wait_for(lambda: set(glob.glob(os.path.join(takes, "*"))) != before, t0=t_click))
            time.sleep(1.5)
            x.click(*record)  # stops the take
            time.sleep(1.0)
    rig.stop(feeder)

    def fmt(values):
        done = [v for v in values if v is not None]
        lost = len(values) - len(done)
        if not done:
            return f"none answered ({lost} lost)"
        return (f"{len(values)} clicks, median {1000 * statistics.median(done):.0f} ms, max "
                f"{1000 * max(done):.0f} ms, over 100 ms: {sum(1 for v in done if v > 0.1)}"
                + (f", unanswered in 30 s: {lost}" if lost else ""))

    print(f"\n{rate} strokes/s for {seconds} s:")
    print("  tab switch (window shows the other page): " + fmt(switches))
    print("  \"Grabar\" (the take's file appears):        " + fmt(clicks))


def count_not_finished(rig):
    with open(rig.jack_log, errors="replace") as f:
        return sum(1 for line in f if "not finished" in line)


# ----------------------------------------------------------------------------- main
def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--feeder")
    ap.add_argument("--display", type=int, default=201)
    ap.add_argument("--jack", default="tk-bench")
    ap.add_argument("--period", type=int, default=64)
    ap.add_argument("--seconds", type=int, default=120)
    ap.add_argument("--only", default="groove,idle,respond,metronome,shots")
    ap.add_argument("--shots-dir", default=".")
    ap.add_argument("--record-button", type=lambda s: tuple(int(v) for v in s.split(",")), default=None,
                    help="x,y of \"Grabar\" in the 1120x670 window (found with --only find)")
    ap.add_argument("--midi-button", type=lambda s: tuple(int(v) for v in s.split(",")), default=None,
                    help="x,y of \"Ver MIDI\" in the 1120x670 window")
    ap.add_argument("--metronome-clicks", default="",
                    help="x,y;x,y: the clicks that turn the metronome on (tempo window, its toggle)")
    args = ap.parse_args()
    exes = glob.glob(os.path.join(args.build, "TiskalonStudio_artefacts", "*", "tiskalon-studio"))
    if not exes:
        sys.exit(f"no tiskalon-studio under {args.build}")
    args.exe = exes[0]
    if args.feeder is None:
        args.feeder = os.path.join(args.build, "bench", "tiskalon_groove_feeder")
    stages = args.only.split(",")

    rig = Rig(args)
    try:
        rig.start_display()
        rig.start_jack(args.period)
        print(f"{args.exe}, JACK dummy at {args.period} frames / 48 kHz")
        rig.start_app()
        if "find" in stages:
            rig.x.click(*rig.tab_points()[1])
            time.sleep(1)
            screenshot(rig, os.path.join(args.shots_dir, "ui-load-find.png"))
            print("origin", rig.origin, "size", rig.size, "tabs", rig.tab_points())
        if "idle" in stages:
            rig.x.park()
            time.sleep(1)
            run_idle(rig, '"Tocar"')
            rig.x.click(*rig.tab_points()[1])
            rig.x.park()
            time.sleep(2)
            run_idle(rig, '"Practicar"')
            rig.x.click(*rig.tab_points()[0])
            time.sleep(2)
        if "groove" in stages:
            for kind in ("dense", "sparse"):
                run_groove(rig, kind, args.seconds)
                time.sleep(5)
        if "respond" in stages and args.record_button:
            for rate in (20, 50):
                run_respond(rig, rate)
        if "shots" in stages:
            rig.resize(1120, 670)
            rig.x.click(*rig.tab_points()[0])  # "Tocar"
            time.sleep(1)
            feeder = rig.feeder("dense", 60)
            for (w, h) in ((1120, 670), (1360, 780), (1001, 613)):
                rig.resize(w, h)
                if w == 1120 and args.midi_button:
                    rig.x.click(*rig.at(*args.midi_button))
                time.sleep(4)
                screenshot(rig, os.path.join(args.shots_dir, f"ui-load-midi-{w}x{h}.png"))
            rig.stop(feeder)
        if "metronome" in stages and args.metronome_clicks:
            rig.resize(1120, 670)
            for pair in args.metronome_clicks.split(";"):
                px, py = (int(v) for v in pair.split(","))
                rig.x.click(*rig.at(px, py))
                time.sleep(1.5)
            screenshot(rig, os.path.join(args.shots_dir, "ui-load-metronome.png"))
            before = count_not_finished(rig)
            time.sleep(180)
            print(f"\nmetronome on, no song, 180 s at {args.period} frames: "
                  f"{count_not_finished(rig) - before} \"not finished\" lines from jackd")
        rig.stop_app()
    finally:
        rig.cleanup()


if __name__ == "__main__":
    main()
