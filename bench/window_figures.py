#!/usr/bin/env python3
"""The window's figures, measured on whole processes under Xvfb.

    bench/window_figures.py [TSYE.EXE ...] [--runs N]

For each program given (default build/dist/TSYE.EXE; give an older build beside it to compare
before and after in the same run) it reports, as medians of N runs (default 5):

  open in window   a 4096 x 4096 16-colour PCX (made here with netpbm) named on the command
                   line: from the window appearing to its title naming the picture, less the
                   same for a 1 x 1 picture (so only the open itself counts), with the
                   processor time the program used meanwhile
  open headless    the same open headless: the process with the big picture minus the process
                   with the small one
  window start     from the start of the process to the window appearing
  idle CPU         processor time of the program while it waits, 5 s without input
  move CPU         processor time while the mouse only moves over the open 640 x 480 picture
                   (about 220 moves a second, scale 2, driven by xdotool)

Needs Xvfb, xdotool, xprop (x11-utils) and netpbm (scripts/setup.sh installs them).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(REPO, "..", "shared", "corpus")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    return server, ":" + number


def title(env, window):
    line = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], env=env,
                          capture_output=True, text=True).stdout
    return line[line.find('"') + 1:line.rfind('"')] if '"' in line else ""


def find_window(env, name, process, timeout=30.0):
    """The program's window, once its title holds `name`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--pid", str(process.pid), "--classname",
                                "TSYE"], env=env, capture_output=True, text=True).stdout.split()
        if found and name in title(env, found[0]):
            return found[0]
        if process.poll() is not None:
            raise RuntimeError("the program ended before its window appeared")
        time.sleep(0.005)
    raise RuntimeError("no window appeared")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def open_in_window(program, env, folder, name):
    launched = time.monotonic()
    process = subprocess.Popen([program, name], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, "Tessary 16", process)
        mapped = time.monotonic()
        cpu_at_map = cpu_seconds(process.pid)
        spy = subprocess.Popen(["xprop", "-spy", "-id", window, "WM_NAME"], env=env,
                               stdout=subprocess.PIPE, text=True)
        for line in spy.stdout:
            if name in line:
                break
        opened = time.monotonic()
        cpu = cpu_seconds(process.pid) - cpu_at_map
        spy.kill()
        spy.wait()
        return opened - mapped, cpu, mapped - launched
    finally:
        stop(process)


def headless_run(program, folder, name):
    script = os.path.join(folder, "wait.txt")
    env = dict(os.environ, TSYE_VIDEO="headless", TSYE_SCRIPT=script)
    started = time.monotonic()
    subprocess.run([program, name], cwd=folder, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - started


def idle_and_moves(program, env, folder):
    env = dict(env, TSYE_SCALE="2")
    process = subprocess.Popen([program, "P4VGA.PCX"], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, "P4VGA", process)
        time.sleep(1.0)
        before, started = cpu_seconds(process.pid), time.monotonic()
        time.sleep(5.0)
        idle = (cpu_seconds(process.pid) - before) / (time.monotonic() - started)
        # About 220 moves a second along a zigzag over the canvas, in one xdotool process.
        moves = []
        for i in range(1100):
            x = 300 + (i % 200) * 2 if (i // 200) % 2 == 0 else 700 - (i % 200) * 2
            moves += ["mousemove", "--window", window, str(x), str(300 + (i % 50) * 3),
                      "sleep", "0.0045"]
        before, started = cpu_seconds(process.pid), time.monotonic()
        subprocess.run(["xdotool"] + moves, env=env, check=True)
        elapsed = time.monotonic() - started
        moving = (cpu_seconds(process.pid) - before) / elapsed
        return idle, moving, 1100 / elapsed
    finally:
        stop(process)


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    programs = [os.path.abspath(p) for p in args] or [
        os.path.join(REPO, "build", "dist", "TSYE.EXE")]
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("TSYE_VIDEO", None)
    try:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run("pgmramp -diagonal 4096 4096 | pnmdepth 15 | ppmtopcx > BIG.PCX",
                           shell=True, cwd=folder, check=True, stderr=subprocess.DEVNULL)
            for name in ("P4VGA.PCX", "P4TINY.PCX"):
                with open(os.path.join(CORPUS, "pcx", name), "rb") as source:
                    with open(os.path.join(folder, name), "wb") as copy:
                        copy.write(source.read())
            with open(os.path.join(folder, "wait.txt"), "w") as script:
                script.write("wait 60000\n")
            for program in programs:
                window, headless = [], []
                for _ in range(runs):
                    big = open_in_window(program, env, folder, "BIG.PCX")
                    small = open_in_window(program, env, folder, "P4TINY.PCX")
                    window.append((big[0] - small[0], big[1] - small[1], big[2]))
                    headless.append(headless_run(program, folder, "BIG.PCX") -
                                    headless_run(program, folder, "P4TINY.PCX"))
                idle, moving, rate = zip(*[idle_and_moves(program, env, folder) for _ in range(runs)])
                open_s = statistics.median(w[0] for w in window)
                open_cpu = statistics.median(w[1] for w in window)
                start_s = statistics.median(w[2] for w in window)
                headless_s = statistics.median(headless)
                print(program)
                print(f"  open in window   {open_s:8.3f} s  (processor {open_cpu:.3f} s)")
                print(f"  open headless    {headless_s:8.3f} s  (window / headless "
                      f"{open_s / headless_s:.2f})")
                print(f"  window start     {start_s:8.3f} s")
                print(f"  idle CPU         {100 * statistics.median(idle):8.2f} % of a core")
                print(f"  move CPU         {100 * statistics.median(moving):8.2f} % of a core "
                      f"at {statistics.median(rate):.0f} moves/s")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
