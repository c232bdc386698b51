#!/usr/bin/env python3
"""Measures a rendered sound tour: per step its peak and RMS level, audible length (to 40 dB under
its peak), onset after the post, strongest spectral peak and zero-crossing frequency (crossings / 2
per second over the audible span, which follows pitch changes of one sound).

  brick-rescue --scene SoundTour --headless --audio-out tour.wav --log tour.log
  tools/analyse_tour.py tour.wav tour.log
  tools/analyse_tour.py tour.wav tour.log --trace Play_Lose_Ball   # level and pitch every 40 ms
"""
import math, re, struct, sys, wave

def read(path):
    w = wave.open(path, "rb")
    assert w.getnchannels() == 2 and w.getsampwidth() == 2
    rate = w.getframerate()
    raw = w.readframes(w.getnframes())
    s = struct.unpack("<%dh" % (len(raw) // 2), raw)
    mono = [(s[i] + s[i + 1]) / 65534.0 for i in range(0, len(s), 2)]
    peak = [max(abs(s[i]), abs(s[i + 1])) / 32767.0 for i in range(0, len(s), 2)]
    return rate, mono, peak

def db(x):
    return 20 * math.log10(x) if x > 1e-9 else -120.0

def main_pitch(x, rate):
    # Loudest 4096-sample window, Hann-weighted, scanned in quarter-tone steps from 40 Hz to 8 kHz.
    n = 4096
    if len(x) < n:
        return 0.0
    best, start = -1, 0
    for i in range(0, len(x) - n, 1024):
        e = sum(v * v for v in x[i:i + n:8])
        if e > best:
            best, start = e, i
    seg = [x[start + k] * (0.5 - 0.5 * math.cos(2 * math.pi * k / n)) for k in range(n)]
    seg = seg[::2]  # 24 kHz is plenty below 8 kHz
    r = rate / 2
    f, top, topf = 40.0, -1.0, 0.0
    while f < 8000:
        w = 2 * math.pi * f / r
        c = 2 * math.cos(w)
        s1 = s2 = 0.0
        for v in seg:
            s1, s2 = v + c * s1 - s2, s1
        p = s1 * s1 + s2 * s2 - c * s1 * s2
        if p > top:
            top, topf = p, f
        f *= 2 ** (1 / 24)
    return topf

def trace(rate, mono, steps, name):
    for i, (t, n, _) in enumerate(steps):
        if n != name:
            continue
        end = steps[i + 1][0] if i + 1 < len(steps) else len(mono) / rate
        a, b = int((t - 1 / 60) * rate), int((end - 1 / 60) * rate)
        w = int(0.04 * rate)
        print("%s at %.3f s" % (name, t))
        for k in range(a, b - w, w):
            seg = mono[k:k + w]
            rms = math.sqrt(sum(v * v for v in seg) / w)
            if rms < 1e-4:
                continue
            zc = sum(1 for j in range(1, w) if (seg[j] >= 0) != (seg[j - 1] >= 0))
            print("  %5.0f ms  %6.1f dB  %6.0f Hz" % ((k - a) / rate * 1000, db(rms), zc / 2 / 0.04))
        return

def main():
    rate, mono, peak = read(sys.argv[1])
    steps = []
    for line in open(sys.argv[2]):
        m = re.search(r"SoundTour:\s+([\d.]+) s (\S+) ?(\S*)", line)
        if m:
            steps.append((float(m.group(1)), m.group(2), m.group(3)))
    if len(sys.argv) > 4 and sys.argv[3] == "--trace":
        return trace(rate, mono, steps, sys.argv[4])
    ctx = {}
    rows = []
    for i, (t, name, _) in enumerate(steps):
        if name in ("Material", "Ball_State", "Game_State", "Timer_Speed", "Motor_Speed"):
            ctx[name] = steps[i][2]
        end = steps[i + 1][0] if i + 1 < len(steps) else len(mono) / rate
        if name in ("Material", "Ball_State", "Game_State", "Timer_Speed") or end - t < 0.05:
            continue
        # The frame that posts at time t mixes the frame before it: samples [t - 1/60, t).
        a, b = int((t - 1 / 60) * rate), int((end - 1 / 60) * rate)
        seg, pk = mono[a:b], peak[a:b]
        p = max(pk) if pk else 0
        rms = math.sqrt(sum(v * v for v in seg) / max(1, len(seg)))
        thr = p * 0.01  # -40 dB under the step's own peak
        idx = [k for k in range(0, len(pk), 48) if pk[k] > thr]
        length = (idx[-1] - idx[0]) / rate if idx else 0.0
        onset = idx[0] / rate * 1000 if idx else -1
        label = name
        if name == "Ball_Collision":
            label += " [%s%s]" % (ctx.get("Material", ""), ", Super" if ctx.get("Ball_State") == "Super" else "")
        if name in ("Play_Tick", "Play_Tock"):
            label += " [Timer_Speed %s]" % ctx.get("Timer_Speed", "")
        if name == "Motor_Speed":
            label = "  motor at Motor_Speed %s" % steps[i][2]
        span = seg[idx[0]:idx[-1] + 1] if idx else []
        zc = sum(1 for k in range(1, len(span)) if (span[k] >= 0) != (span[k - 1] >= 0))
        zcr = zc / 2 / (len(span) / rate) if len(span) > 1 else 0
        # Loudness over the audible span only, so short and long sounds compare.
        srms = math.sqrt(sum(v * v for v in span) / len(span)) if span else 0
        rows.append((t, label, db(p), db(srms), length, onset, main_pitch(seg, rate), zcr))
    print("%8s  %-38s %8s %8s %8s %8s %8s %8s" % ("start s", "step", "peak dB", "rms dB", "len s", "onset ms", "peak Hz", "zc Hz"))
    for r in rows:
        print("%8.3f  %-38s %8.1f %8.1f %8.2f %8.1f %8.0f %8.0f" % r)
    print("whole run: peak %.2f dBFS, %d samples at or above -0.1 dBFS" % (db(max(peak)), sum(1 for v in peak if v >= 0.9886)))

main()
