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
  arrow repeat     the pause between the steps of a held scroll-bar arrow (25 ms): a 640 x 680
                   picture whose rows show their numbers in binary, the canvas's down arrow
                   held 1 s and 3 s, the rows scrolled told apart
  beep length      the error beep's tone (5 ms), as SDL's disk audio driver records it: the
                   median and the longest of ten beeps, each a click on the desktop
  delay CPU        processor time during the program's own delays: the three seconds of
                   waits after a PostScript print of the 4096 x 4096 picture is stopped with
                   Esc (measured 2.4 s of them; the job's file must end with the two bytes 3)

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


def row_picture(folder):
    """ROWS.PCX: 640 x 680, row y shows y in binary in 16-pixel cells, bit 0 leftmost."""
    lines = [f"P1\n640 680\n"]
    for y in range(680):
        lines.append(" ".join("1" if x < 160 and (y >> (x // 16)) & 1 else "0"
                              for x in range(640)) + "\n")
    with open(os.path.join(folder, "rows.pbm"), "w") as pbm:
        pbm.writelines(lines)
    subprocess.run("ppmtopcx rows.pbm > ROWS.PCX", shell=True, cwd=folder, check=True,
                   stderr=subprocess.DEVNULL)


def top_row(env, window):
    """The picture row at the top of the canvas (scale 1: the canvas starts at 88, 16)."""
    shot = subprocess.run(["import", "-window", window, "png:-"], env=env, capture_output=True,
                          check=True).stdout
    cells = subprocess.run(["convert", "png:-", "-crop", "160x1+88+16", "+repage", "-depth", "8",
                            "gray:-"], input=shot, capture_output=True, check=True).stdout
    return sum(1 << i for i in range(10) if cells[16 * i + 8] < 128)


def hold(env, window, x, y, seconds):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "sleep", "0.3",
                    "mousedown", "1", "sleep", str(seconds), "mouseup", "1", "sleep", "0.3"],
                   env=env, check=True)


def tone_lengths(path):
    """The lengths in samples of the stretches of sound in a 16-bit mono recording."""
    with open(path, "rb") as recording:
        data = recording.read()
    lengths, length = [], 0
    for i in range(0, len(data) - 1, 2):
        if data[i] or data[i + 1]:
            length += 1
        elif length:
            lengths.append(length)
            length = 0
    return lengths


def arrow_and_beep(program, env, folder):
    recording = os.path.join(folder, "audio.raw")
    env = dict(env, TSYE_SCALE="1", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=recording)
    process = subprocess.Popen([program, "ROWS.PCX"], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, "ROWS", process)
        time.sleep(1.0)
        rows = []
        for seconds in (1, 3):
            hold(env, window, 631, 24, 8)  # back to the top
            hold(env, window, 631, 456, seconds)
            rows.append(top_row(env, window))
        step_ms = 2000 / (rows[1] - rows[0])
        for _ in range(10):
            subprocess.run(["xdotool", "mousemove", "--window", window, "40", "400", "click", "1",
                            "sleep", "0.3"], env=env, check=True)
        time.sleep(0.5)
        beeps = [1000 * length / 44100 for length in tone_lengths(recording)]
        if not beeps:
            return step_ms, float("nan"), float("nan"), 0
        return step_ms, statistics.median(beeps), max(beeps), len(beeps)
    finally:
        stop(process)


def delay_cpu(program, env, folder):
    printed = os.path.join(folder, "LPT1.PRN")
    if os.path.exists(printed):
        os.remove(printed)
    env = dict(env, TSYE_SCALE="1", TSYE_LPT1=printed)
    process = subprocess.Popen([program, "BIG.PCX"], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window(env, "BIG", process)
        time.sleep(1.0)
        # The Print dialog offers PostScript at 100 DPI first; Esc stops the job in its rows.
        subprocess.run(["xdotool", "key", "--window", window, "alt+p", "sleep", "0.8", "key",
                        "--window", window, "Return", "sleep", "0.05", "key", "--window", window,
                        "Escape"], env=env, check=True)
        time.sleep(0.4)
        before, started = cpu_seconds(process.pid), time.monotonic()
        time.sleep(2.4)
        used = (cpu_seconds(process.pid) - before) / (time.monotonic() - started)
        time.sleep(1.0)
        with open(printed, "rb") as job:
            job.seek(-2, os.SEEK_END)
            return used if job.read() == b"\x03\x03" else float("nan")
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
            row_picture(folder)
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
                step, beep, longest, beeps = zip(
                    *[arrow_and_beep(program, env, folder) for _ in range(runs)])
                delays = [delay_cpu(program, env, folder) for _ in range(runs)]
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
                print(f"  arrow repeat     {statistics.median(step):8.1f} ms a step")
                print(f"  beep length      {statistics.median(beep):8.1f} ms, the longest "
                      f"{max(longest):.1f} ms ({min(beeps)} to {max(beeps)} beeps heard of 10)")
                print(f"  delay CPU        {100 * statistics.median(delays):8.2f} % of a core")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
