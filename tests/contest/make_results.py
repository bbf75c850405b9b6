#!/usr/bin/env python3
"""Writes a results file of N made-up entries, the same for the same N:
make_results.py N OUT.json

Most entries AC, with medians from 1 ms to 2 s and 20 noisy runs each; the rest spread
over the other verdicts; a few names hold markup characters, quotes, non-ASCII letters
or run long. For the page of many entries: the browser check and a look at it.
"""
import json
import math
import random
import sys

VERDICTS = ["WA", "NO", "TLE", "MLE", "OLE", "RTE", "CE", "JE"]
ODD_NAMES = ["<b>bold<b> & \"quoted\" 'too'", "Ünïcødé-名前-ナイト", "x" * 90,
             "&amp; stays &amp;", "<!-- not a comment -->"]
RUNS = 20
BOARD = "\n    0  1  2  3  4  5  6  7 \n" + "".join(
    "  +--+--+--+--+--+--+--+--+\n" + f"{row} |" + "  |" * 8 + "\n" for row in range(8)
) + "  +--+--+--+--+--+--+--+--+\n"


def stats(times):
    ordered = sorted(times)
    n = len(ordered)
    median = (ordered[(n - 1) // 2] + ordered[n // 2]) / 2
    mean = sum(ordered) / n
    stddev = math.sqrt(sum((t - mean) ** 2 for t in ordered) / (n - 1))
    # Order statistics 6 and 15 of 20 bracket the median with at least 95 %.
    low, high = ordered[5], ordered[14]
    return {"median_seconds": median, "ci95_seconds": [low, high], "mean_seconds": mean,
            "stddev_seconds": stddev, "min_seconds": ordered[0], "max_seconds": ordered[-1],
            "outliers": sum(1 for t in ordered if t > median * 1.5)}


def entry(name, verdict, rng):
    e = {"name": name, "verdict": verdict, "detail": "", "rank": None, "tied": False,
         "relative": None, "median_seconds": None, "ci95_seconds": None, "mean_seconds": None,
         "stddev_seconds": None, "min_seconds": None, "max_seconds": None, "outliers": None,
         "times_seconds": [], "cpu_seconds": None, "peak_memory_bytes": None,
         "recorded_seconds": None, "flags": [], "output_tail": "", "board": ""}
    if verdict == "AC":
        centre = math.exp(rng.uniform(math.log(1e-3), math.log(2.0)))
        e["times_seconds"] = [round(centre * (1 + abs(rng.gauss(0, 0.03))), 9)
                              for _ in range(RUNS)]
        e.update(stats(e["times_seconds"]))
        e["cpu_seconds"] = round(e["median_seconds"] * 0.93, 9)
        e["peak_memory_bytes"] = rng.randrange(1 << 20, 300 << 20)
        e["recorded_seconds"] = round(round(e["median_seconds"] / 0.054945) * 0.054945, 6)
    else:
        e["detail"] = f"{verdict} in run 1"
        e["output_tail"] = "some output\n"
        if verdict == "WA":
            e["board"] = BOARD
    return e


def main():
    count, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(count)
    names = [f"entry-{i:04d}" for i in range(count)]
    for i, odd in enumerate(ODD_NAMES[:count]):
        names[i * 7 % count] = odd
    entries = [entry(name, "AC" if rng.random() < 0.8 else rng.choice(VERDICTS), rng)
               for name in names]
    accepted = sorted((e for e in entries if e["verdict"] == "AC"),
                      key=lambda e: (e["median_seconds"], e["name"]))
    others = sorted((e for e in entries if e["verdict"] != "AC"), key=lambda e: e["name"])
    for position, e in enumerate(accepted):
        previous = accepted[position - 1] if position else None
        if previous and previous["ci95_seconds"][1] >= e["ci95_seconds"][0]:
            e["rank"], e["tied"], previous["tied"] = previous["rank"], True, True
        else:
            e["rank"] = position + 1
        e["relative"] = e["median_seconds"] / accepted[0]["median_seconds"]
    doc = {"schema": 1,
           "settings": {"dir": "generated", "time_limit_seconds": 10, "memory_limit_mib": 512,
                        "process_limit": 64, "file_size_limit_mib": 64, "output_limit_kib": 64, "warmup": 1,
                        "runs": RUNS, "seed": 20261224, "cpus": "", "jobs": 15,
                        "sandbox": "bubblewrap"},
           "seed": 20261224,
           "machine": {"cores": 15, "kernel": "6.1.0-18-amd64", "load": [1.5, 1.25, 1.0]},
           "confined": True, "sandbox": "bubblewrap 0.8.0, cgroup v1 memory and pids",
           "date": "2026-12-24T12:00:00Z", "ignored": [], "warnings": [],
           "entries": accepted + others}
    with open(out, "w", encoding="utf-8") as file:
        json.dump(doc, file, indent=2, ensure_ascii=False)
        file.write("\n")


if __name__ == "__main__":
    main()
