#!/usr/bin/env python3
"""Runs the growth benchmark and prints its table in Markdown.

    python3 bench/growth_table.py build/bench/kestav_bench [--benchmark_filter=...]

Each cell is the median of the runs with their min-max in brackets. Take it
on a quiet machine: the load average before and after is printed with it.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

SIZES = [64, 256, 1024]
OPS = [("merge", "`GSL_Merge` of N/2 gobs, half of them replacing"),
       ("split", "`GSL_Split` of N/2 gobs"),
       ("add", "`GSL_AddGob`"),
       ("remove", "`GSL_RemGob`"),
       ("recorded_add", "the window's Add of the same custom library, recording its layer")]


def size_name(mib):
    return "1 GiB" if mib == 1024 else f"{mib} MiB"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(bench, extra):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    try:
        subprocess.run([bench, f"--benchmark_out={path}", "--benchmark_out_format=json"] + extra,
                       check=True, stdout=sys.stderr)
        with open(path) as f:
            return json.load(f)
    finally:
        os.unlink(path)


def aggregates(doc):
    """{(name, args): {statistic: {field: value}}} of the repeated runs."""
    table = {}
    for b in doc["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        parts = b["run_name"].split("/")
        key = (parts[0], tuple(int(p) for p in parts[1:] if p.isdigit()))
        table.setdefault(key, {})[b["aggregate_name"]] = b
    return table


def cell(stats, field, digits=2, unit=""):
    if not stats:
        return ""
    med, lo, hi = (stats[s][field] for s in ("median", "min", "max"))
    return f"{med:.{digits}f}{unit} ({lo:.{digits}f}–{hi:.{digits}f})"


def main():
    bench, extra = sys.argv[1], sys.argv[2:]
    started, load_before = time.strftime("%Y-%m-%d %H:%M %Z"), load()
    doc = run(bench, extra)
    load_after = load()
    table = aggregates(doc)
    single = {"/".join(b["run_name"].split("/")[:2]): b for b in doc["benchmarks"]
              if b.get("run_type") == "iteration" and b["run_name"].startswith("BM_peak_memory")}

    print(f"Taken {started}; load average {load_before} before, {load_after} after; "
          f"{doc['context'].get('num_cpus')} CPUs. Linux only: Windows is not measured.\n")
    print("| Work | | " + " | ".join(size_name(s) for s in SIZES) + " |")
    print("|---|---|" + "---|" * len(SIZES))
    for op, title in OPS:
        rows = [("× least writes", "x_least", 2, ""), ("× copy", "x_copy", 2, ""),
                ("seconds", "real_time", 3, ""), ("least writes, s", "least_s", 3, ""),
                ("copy, s", "copy_s", 3, "")]
        for i, (what, field, digits, unit) in enumerate(rows):
            scale = 1e-3 if field == "real_time" else 1  # milliseconds
            cells = []
            for mib in SIZES:
                stats = table.get((f"BM_{op}", (mib, 8)))
                if stats and scale != 1:
                    stats = {s: {field: v[field] * scale} for s, v in stats.items()}
                cells.append(cell(stats, field, digits, unit))
            print(f"| {title if i == 0 else ''} | {what} | " + " | ".join(cells) + " |")
    for verb in ("list", "check"):
        cells = [cell(table.get((f"BM_{verb}", (mib,))), "cpu_s", 3, " s") for mib in SIZES]
        print(f"| `gsltool {verb}`, directory cached | CPU time | " + " | ".join(cells) + " |")

    print("\nPeak resident memory (VmHWM) in a fresh process, at 64 MiB and 1 GiB: " + ", ".join(
        f"{op} " + " and ".join(f"{single[f'BM_peak_memory_{op}/{mib}']['peak_rss_mib']:.1f}"
                                 for mib in (64, 1024)) + " MiB"
        for op, _ in OPS if f"BM_peak_memory_{op}/1024" in single) + ".")

    writeback = [(op, title) for op, title in OPS if (f"BM_{op}", (64, 0)) in table]
    if writeback:  # left out with --benchmark_filter=-/0/
        print("\nThe writeback on the way (8 MiB steps) against leaving it all to the fsync, "
              "× least writes:\n")
        print("| Work | step | 64 MiB | 1 GiB |")
        print("|---|---|---|---|")
        for op, title in writeback:
            for step in (8, 0):
                cells = [cell(table.get((f"BM_{op}", (mib, step))), "x_least") for mib in (64, 1024)]
                print(f"| {title} | {'8 MiB' if step else 'none'} | " + " | ".join(cells) + " |")
    print_targets(table)


def spread(stats, field):
    return stats["max"][field] - stats["min"][field]


def targets(table):
    """The issue's targets: (what, median, limit, margin, spread); a target is
    met when its margin is larger than the spread of its runs."""
    rows = []
    for op in ("merge", "split", "add", "remove"):
        limit = 1.3 if op in ("merge", "split") else 1.2
        for mib in SIZES:
            stats = table.get((f"BM_{op}", (mib, 8)))
            if stats:
                med = stats["median"]["x_least"]
                rows.append((f"{op} {size_name(mib)} × least writes", med, limit, limit - med,
                             spread(stats, "x_least")))
        small, large = table.get((f"BM_{op}", (64, 8))), table.get((f"BM_{op}", (1024, 8)))
        if op in ("merge", "split") and small and large:
            limit = 1.1 * small["median"]["x_copy"]
            med = large["median"]["x_copy"]
            rows.append((f"{op} × copy at 1 GiB against 1.1 × at 64 MiB", med, limit, limit - med,
                         max(spread(large, "x_copy"), 1.1 * spread(small, "x_copy"))))
    for verb in ("list", "check"):
        stats = table.get((f"BM_{verb}", (1024,)))
        if stats:
            med = stats["median"]["cpu_s"]
            rows.append((f"gsltool {verb} 1 GiB CPU s", med, 0.1, 0.1 - med, spread(stats, "cpu_s")))
    return rows


def print_targets(table):
    print("\nAgainst the targets (met when the margin is larger than the spread, max − min; "
          "for the ratio to the copy, the larger of the two cells' spreads):\n")
    print("| Target | median | limit | margin | spread | met |")
    print("|---|---|---|---|---|---|")
    for what, med, limit, margin, runs in targets(table):
        print(f"| {what} | {med:.3f} | {limit:.3f} | {margin:.3f} | {runs:.3f} | "
              f"{'yes' if margin > runs else 'no'} |")


if __name__ == "__main__":
    main()
