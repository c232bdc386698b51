#!/usr/bin/env python3
"""Structure-aware mutations of the scene data, each played by the game binary.

Each mutation takes one of the project's scene, template, level or palette files, changes it the
way a person editing it by hand might (a number pushed to an extreme, a value of another kind, a
member dropped, renamed or added, a list item dropped or doubled, a reference pointed at another
template or object, a component of another type, a grid row scribbled on), and runs the scene
that uses it headless with the built-in player, at the level that holds the file when it is one.
Every run must end either in play (exit 0) or in one line naming the changed file (exit 1).

    tests/fuzz/mutate_scenes.py [--count N] [--seed S] [--jobs J] [--frames F] [--binary PATH] [--only I,J]

The same seed gives the same mutations. It prints the count of each class of outcome, keeps the
files of every run that crashed, hung or named the wrong file under the output folder, and exits
1 when there is any. Meant for the sanitizer build (build-asan/brick-rescue).
"""

import argparse
import concurrent.futures
import copy
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENES = os.path.join(ROOT, "scenes")
SUBS = ("templates", "levels", "palettes")
PLAYED = ("GameScene", "MultiPlayer", "OpeningScene")

EXTREMES = [0, -1, 1, 2, 0.5, -0.001, 7, 31, 32, 100, 1e3, 1e6, 1e9, -1e9, 1e38, 1e300, 2**31, -(2**31) - 1, 2**53]
OTHER_KINDS = [None, True, False, "", "x", "Ball", [], [0], [1, 2], [1, 2, 3], {}, {"object": "Nowhere"},
               {"template": "Nope"}, 0, 3.5]


def data_files():
    out = [os.path.join(SCENES, s + ".json") for s in PLAYED]
    for sub in SUBS:
        d = os.path.join(SCENES, sub)
        out += sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".json"))
    return out


def names_in(text):
    """The template, level and palette names a file refers to."""
    found = set(re.findall(r'"template"\s*:\s*"([^"]+)"', text))
    found |= set(re.findall(r'"palette"\s*:\s*"([^"]+)"', text))
    found |= set(re.findall(r'"legend"\s*:\s*\{[^{}]*?"[^"]"\s*:\s*"([^"]+)"', text))
    found |= set(re.findall(r':\s*"(Brick[A-Za-z0-9]*)"', text))
    return found


def plan(files):
    """For each file: the scene that loads it, and the level index that plays it (or None)."""
    texts = {f: open(f, encoding="utf-8").read() for f in files}
    by_name = {os.path.splitext(os.path.basename(f))[0]: f for f in files}
    reach = {scene: reach_of(scene, by_name, texts) for scene in PLAYED}
    levels = {}
    for scene in ("GameScene", "MultiPlayer"):
        doc = json.loads(texts[os.path.join(SCENES, scene + ".json")])
        for lst in find_level_lists(doc):
            for i, ref in enumerate(lst):
                if isinstance(ref, dict) and isinstance(ref.get("template"), str):
                    levels.setdefault((scene, ref["template"]), i)
    out = {}
    for f in files:
        base = os.path.splitext(os.path.basename(f))[0]
        scene = next((s for s in PLAYED if f in reach[s]), "GameScene")
        level = None
        for (s, name), i in levels.items():
            if s == scene and (name == base or f in reach_of(name, by_name, texts)):
                level = i
                break
        out[f] = (scene, level)
    return out


def reach_of(name, by_name, texts):
    """The files that the file named `name` (a scene, template, level or palette) reaches."""
    f = by_name.get(name)
    if not f:
        return set()
    seen, todo = {f}, [f]
    while todo:
        g = todo.pop()
        for n in names_in(texts[g]):
            h = by_name.get(n)
            if h and h not in seen:
                seen.add(h)
                todo.append(h)
    return seen


def find_level_lists(node):
    if isinstance(node, dict):
        if node.get("type") in ("GameManager", "GameManagerMP") and isinstance(node.get("Level"), list):
            yield node["Level"]
        for v in node.values():
            yield from find_level_lists(v)
    elif isinstance(node, list):
        for v in node:
            yield from find_level_lists(v)


def nodes(doc):
    """Every (container, key) in the document, and the component types and template names seen."""
    spots, types, templates = [], set(), set()

    def walk(n):
        if isinstance(n, dict):
            if isinstance(n.get("type"), str):
                types.add(n["type"])
            if isinstance(n.get("template"), str):
                templates.add(n["template"])
            for k in list(n):
                spots.append((n, k))
                walk(n[k])
        elif isinstance(n, list):
            for i in range(len(n)):
                spots.append((n, i))
                walk(n[i])

    walk(doc)
    return spots, types, templates


def mutate(doc, rng, all_types, all_templates, all_objects):
    spots, _, _ = nodes(doc)
    if not spots:
        return "nothing to change"
    parent, key = rng.choice(spots)
    value = parent[key]
    op = rng.randrange(10)
    if op == 0 and isinstance(value, (int, float)) and not isinstance(value, bool):
        parent[key] = rng.choice(EXTREMES) * rng.choice([1, -1])
        return "number %r -> %r" % (value, parent[key])
    if op == 1:
        parent[key] = copy.deepcopy(rng.choice(OTHER_KINDS))
        return "value of %r -> %r" % (key, parent[key])
    if op == 2 and isinstance(parent, dict):
        del parent[key]
        return "member %r dropped" % (key,)
    if op == 3 and isinstance(parent, dict) and isinstance(key, str):
        parent[key[:-1] if len(key) > 1 and rng.random() < 0.5 else key + "s"] = parent.pop(key)
        return "member %r renamed" % (key,)
    if op == 4 and isinstance(parent, list):
        if rng.random() < 0.5:
            parent.pop(key)
            return "item %d dropped" % key
        parent.insert(key, copy.deepcopy(value))
        return "item %d doubled" % key
    if op == 5 and isinstance(value, dict) and "template" in value and all_templates:
        value["template"] = rng.choice(sorted(all_templates))
        return "reference -> template %r" % value["template"]
    if op == 6 and isinstance(value, dict) and "object" in value and all_objects:
        value["object"] = rng.choice(sorted(all_objects))
        return "reference -> object %r" % value["object"]
    if op == 7 and key == "type" and isinstance(value, str) and all_types:
        parent[key] = rng.choice(sorted(all_types))
        return "component %r -> %r" % (value, parent[key])
    if op == 8 and isinstance(value, str) and key != "type":
        chars = "AaBbSs.X?-+ \u00e9\\\"/0"
        s = list(value)
        for _ in range(rng.randint(1, 3)):
            s.insert(rng.randint(0, len(s)), rng.choice(chars))
        parent[key] = "".join(s)
        return "text %r scribbled" % (key,)
    if op == 9 and isinstance(value, dict):
        value[rng.choice(["colour", "comment ", "Type", "enabled", "children", "active", "tag"])] = rng.choice(OTHER_KINDS)
        return "member added"
    # The chosen operation did not fit this spot: a value of another kind always does.
    parent[key] = copy.deepcopy(rng.choice(OTHER_KINDS))
    return "value of %r -> %r" % (key, parent[key])


def object_paths(doc, prefix=""):
    out = set()
    if isinstance(doc, dict):
        if isinstance(doc.get("name"), str):
            p = prefix + doc["name"]
            out.add(p)
            for c in doc.get("children", []) if isinstance(doc.get("children"), list) else []:
                out |= object_paths(c, p + "/")
        for v in doc.get("objects", []) if isinstance(doc.get("objects"), list) else []:
            out |= object_paths(v, "")
    return out


def classify(code, out, timed_out, file_path):
    if timed_out:
        return "hang"
    if "AddressSanitizer" in out or "runtime error:" in out or "LeakSanitizer" in out:
        return "sanitizer"
    if code >= 128 or code < 0:
        return "crash"
    lines = [l for l in out.splitlines() if l.startswith("brick-rescue:")]
    if code == 0:
        return "played"
    if code == 1 and len(lines) == 1:
        return "refused" if file_path in lines[0] else "wrong file"
    if code == 1 and len(lines) > 1:
        return "more than one line"
    return "other exit %d" % code


def run_one(args, i, files, plans, catalogue):
    rng = random.Random(args.seed * 1_000_003 + i)
    target = rng.choice(files)
    rel = os.path.relpath(target, SCENES)
    with open(target, encoding="utf-8") as f:
        doc = json.load(f)
    steps = [mutate(doc, rng, *catalogue) for _ in range(rng.randint(1, 3))]
    work = tempfile.mkdtemp(prefix="br-mutate-%d-" % i, dir=args.scratch)
    scenes = os.path.join(work, "scenes")
    for sub in SUBS:
        os.makedirs(os.path.join(scenes, sub))
        for f in os.listdir(os.path.join(SCENES, sub)):
            os.symlink(os.path.join(SCENES, sub, f), os.path.join(scenes, sub, f))
    for s in PLAYED:
        os.symlink(os.path.join(SCENES, s + ".json"), os.path.join(scenes, s + ".json"))
    changed = os.path.join(scenes, rel)
    os.unlink(changed)
    with open(changed, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
    scene, level = plans[target]
    cmd = [args.binary, "--headless", "--autoplay", "--frames", str(args.frames), "--seed", str(i),
           "--scenes-dir", scenes, "--data-dir", os.path.join(work, "data"), "--scene", scene]
    if level is not None:
        cmd += ["--level", str(level)]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1",
               XDG_CACHE_HOME=os.path.join(args.scratch, "cache"))
    timed_out = False
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=args.timeout, env=env)
        code, out = p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        timed_out, code, out = True, -1, (e.stdout or "") if isinstance(e.stdout, str) else ""
    cls = classify(code, out, timed_out, changed)
    if cls in ("played", "refused"):
        shutil.rmtree(work, ignore_errors=True)
    else:
        with open(os.path.join(work, "what.txt"), "w", encoding="utf-8") as f:
            f.write("%s\n%s\n%s\n%s\n" % (cls, " ".join(cmd), "; ".join(steps), out[-4000:]))
    return i, rel, cls, steps, out.strip().splitlines()[-1:] if cls != "played" else []


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=28)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--frames", type=int, default=900)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--binary", default=os.path.join(ROOT, "build-asan", "brick-rescue"))
    ap.add_argument("--out", default=os.path.join(ROOT, "build-asan", "mutations"))
    ap.add_argument("--only", default="", help="comma-separated mutation numbers to run again (of the same seed)")
    args = ap.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("no game binary at %s (build it: BUILD_DIR=build-asan scripts/build -DCMAKE_BUILD_TYPE=Debug "
                 "-DBR_SANITIZE=ON -DBR_BUILD_BENCH=OFF)" % args.binary)
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    args.scratch = args.out
    files = data_files()
    plans = plan(files)
    types, templates, objects = set(), set(), set()
    for f in files:
        with open(f, encoding="utf-8") as h:
            doc = json.load(h)
        _, t, tm = nodes(doc)
        types |= t
        templates |= tm
        if os.path.basename(os.path.dirname(f)) in ("templates", "levels"):
            templates.add(os.path.splitext(os.path.basename(f))[0])
        objects |= object_paths(doc)
    catalogue = (types, templates, objects)
    counts = {}
    bad = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        numbers = [int(n) for n in args.only.split(",") if n] or list(range(args.count))
        for i, rel, cls, steps, last in pool.map(lambda n: run_one(args, n, files, plans, catalogue), numbers):
            counts[cls] = counts.get(cls, 0) + 1
            if cls not in ("played", "refused"):
                bad.append((i, rel, cls, steps, last))
    for i, rel, cls, steps, last in bad:
        print("mutation %d of %s: %s after %s: %s" % (i, rel, cls, "; ".join(steps), last[0] if last else ""))
    print("mutations %d, seed %d, %d frames each:" % (sum(counts.values()), args.seed, args.frames))
    for cls in sorted(counts, key=lambda c: -counts[c]):
        print("  %-20s %d" % (cls, counts[cls]))
    failed = sum(n for c, n in counts.items() if c not in ("played", "refused"))
    print("%d passed, %d failed" % (sum(counts.values()) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
