#!/usr/bin/env python3
"""Measures how clean a rendered mix sounds: clicks at the sounds' edges, and how much of its energy
lies high above what the sounds are made of.

  brick-rescue --headless --scene SoundTour --audio-out tour.wav --log tour.log
  brick-rescue --headless --scene GameScene --autoplay --frames 7200 --audio-out game.wav --log game.log
  tools/measure_sound.py tour.wav tour.log      # the log is optional
  tools/measure_sound.py tour.wav tour.log --steps  # and a line per step of the sound tour

Figures:
- the energy above 12 kHz against the energy below 2 kHz, in dB (spectra of 2048-sample
  Hann-weighted blocks of the mono mix);
- the largest sample-to-sample step anywhere, and at the start (first millisecond) or end (last
  millisecond) of any stretch of sound between silences (under -80 dBFS for 10 ms or more): where
  sounds play one at a time, as in the sound tour, these are the sounds' own edges;
- from the log, the game's own figure: the largest step any sound made in the mix by starting or
  ending, silence or not (a voice starting, stopped or taken mid-sound by the mixer).
"""
import cmath, math, re, struct, sys, wave

BLOCK = 2048


def read(path):
    w = wave.open(path, "rb")
    assert w.getnchannels() == 2 and w.getsampwidth() == 2, "16-bit stereo expected"
    rate = w.getframerate()
    raw = w.readframes(w.getnframes())
    s = struct.unpack("<%dh" % (len(raw) // 2), raw)
    return rate, [(s[i] + s[i + 1]) / 65534.0 for i in range(0, len(s), 2)]


def fft(x):
    n = len(x)
    j = 0
    a = list(x)
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        tw = [step ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * tw[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        size *= 2
    return a


def band_energies(x, rate, lo_hz=2000.0, hi_hz=12000.0):
    win = [0.5 - 0.5 * math.cos(2 * math.pi * k / BLOCK) for k in range(BLOCK)]
    lo_bin, hi_bin = int(lo_hz * BLOCK / rate), int(math.ceil(hi_hz * BLOCK / rate))
    lo = hi = 0.0
    for start in range(0, len(x) - BLOCK + 1, BLOCK):
        seg = x[start:start + BLOCK]
        if max(seg) - min(seg) < 1e-6:
            continue
        spec = fft([seg[k] * win[k] for k in range(BLOCK)])
        for b in range(1, BLOCK // 2):
            p = abs(spec[b]) ** 2
            if b < lo_bin:
                lo += p
            elif b >= hi_bin:
                hi += p
    return lo, hi


def db(ratio):
    return 10 * math.log10(ratio) if ratio > 0 else float("-inf")


def edges(x, rate):
    """(largest step anywhere, its time), (largest at a start, time), (largest at an end, time)."""
    quiet, gap, ms = 1e-4, int(0.010 * rate), int(0.001 * rate)
    runs, start, still = [], None, 0
    for i, v in enumerate(x):
        if abs(v) >= quiet:
            if start is None:
                start = i
            still, last = 0, i
        elif start is not None:
            still += 1
            if still >= gap:
                runs.append((start, last))
                start = None
    if start is not None:
        runs.append((start, last))
    top = (0.0, 0.0)
    for i in range(1, len(x)):
        d = abs(x[i] - x[i - 1])
        if d > top[0]:
            top = (d, i / rate)
    first = (0.0, 0.0)
    final = (0.0, 0.0)
    for a, b in runs:
        # The step into the first sample counts: before it the mix was silent.
        s = max(abs(x[k] - (x[k - 1] if k > a else 0.0)) for k in range(a, min(b, a + ms) + 1))
        e = max(abs((x[k + 1] if k < b else 0.0) - x[k]) for k in range(max(a, b - ms), b + 1))
        if s > first[0]:
            first = (s, a / rate)
        if e > final[0]:
            final = (e, b / rate)
    return top, first, final, len(runs)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    rate, x = read(sys.argv[1])
    log = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else None
    lo, hi = band_energies(x, rate)
    print("%s: %.1f s" % (sys.argv[1], len(x) / rate))
    print("  energy above 12 kHz against below 2 kHz: %.1f dB" % db(hi / lo if lo else 0))
    (top, t_top), (first, t_first), (final, t_final), runs = edges(x, rate)
    print("  largest step anywhere: %.5f (at %.3f s)" % (top, t_top))
    print("  largest step at the start of a sound after silence: %.5f (at %.3f s), at its end: %.5f (at %.3f s); %d sounds"
          % (first, t_first, final, t_final, runs))
    steps = []
    if log:
        for line in open(log, errors="replace"):
            if "largest step a sound made" in line:
                print("  the game's own figure:" + line.split("Audio:", 1)[1].rstrip())
            m = re.search(r"SoundTour:\s+([\d.]+) s (\S+)", line)
            if m:
                steps.append((float(m.group(1)), m.group(2)))
    if "--steps" in sys.argv and steps:
        print("  %8s  %-20s %14s %10s" % ("start s", "step", "12k/2k dB", "edge step"))
        for i, (t, name) in enumerate(steps):
            end = steps[i + 1][0] if i + 1 < len(steps) else len(x) / rate
            # The frame that posts at time t mixes the frame before it.
            a, b = int((t - 1 / 60) * rate), int((end - 1 / 60) * rate)
            if b - a < BLOCK:
                continue
            seg = x[a:b]
            slo, shi = band_energies(seg, rate)
            _, (sf, _), (se, _), _ = edges(seg, rate)
            print("  %8.3f  %-20s %14.1f %10.5f" % (t, name, db(shi / slo) if slo and shi else float("-inf"), max(sf, se)))


main()
