#!/usr/bin/env python3
"""Error of Step 3's estimates against the simulated forest's truth, with and without
--whole-plots, split into plots wholly inside their centre's tile and plots whose circle
crosses a tile edge.

    tools/maps/truth_comparison.py BUILD_DIR WORK_DIR

Makes a 3 x 3 tile sample with kuvo3-sample (8 pulses/m2) under WORK_DIR unless it is
there. The generator places its own plots wholly inside a tile, so the plot file used
here holds the sample's plots (numbered anew, one line each) and as many plots centred
within 11.28 m of an inner tile edge. The truth of every plot is summed from the sample's
truth/trees.csv as the generator sums it: stems strictly within 11.28 m, basal area
pi/4 d^2, HGM and DGM weighted by basal area, volume 0.5 g h.
"""
import csv
import math
import os
import random
import subprocess
import sys

RADIUS = 11.28
TILE = 100.0
ORIGIN_X, ORIGIN_Y = 2514000.0, 6855000.0
ATTRIBUTES = ["Vol", "G", "N", "HGM", "DGM"]


def read_trees(path):
    trees = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            trees.append((float(row["x"]), float(row["y"]), float(row["height_m"]), float(row["dbh_cm"])))
    return trees


def truth(trees, x, y):
    plot_ha = math.pi * RADIUS * RADIUS / 10000.0
    n = sum_g = sum_gh = sum_gd = 0.0
    for tx, ty, h, d in trees:
        if math.hypot(tx - x, ty - y) >= RADIUS:
            continue
        g = math.pi / 4.0 * (d / 100.0) ** 2
        n += 1
        sum_g += g
        sum_gh += g * h
        sum_gd += g * d
    return {
        "Vol": 0.5 * sum_gh / plot_ha,
        "G": sum_g / plot_ha,
        "N": n / plot_ha,
        "HGM": sum_gh / sum_g if sum_g > 0 else 0.0,
        "DGM": sum_gd / sum_g if sum_g > 0 else 0.0,
    }


def crosses_tile_edge(x, y):
    west = ORIGIN_X + math.floor((x - ORIGIN_X) / TILE) * TILE
    south = ORIGIN_Y + math.floor((y - ORIGIN_Y) / TILE) * TILE
    return min(x - west, west + TILE - x, y - south, south + TILE - y) < RADIUS


def run_step3(build, root, whole):
    command = [os.path.join(build, "kuvo3-cli"), "--root", root, "--dtm", os.path.join(root, "dtm/sample.hdr"), "--step3"]
    if whole:
        command.append("--whole-plots")
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    estimates = {}
    with open(os.path.join(root, "data/Regression_results.txt")) as f:
        next(f)
        for line in f:
            fields = line.strip().split(",")
            estimates[int(fields[0])] = {a: (float(v) if v else None) for a, v in zip(ATTRIBUTES, fields[3:8])}
    return estimates


def main():
    build, work = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(work, "dtm/sample.hdr")):
        subprocess.run([os.path.join(build, "kuvo3-sample"), "--root", work, "--tiles-x", "3", "--tiles-y", "3",
                        "--pulses-per-m2", "8"], check=True, stdout=subprocess.DEVNULL)
    trees = read_trees(os.path.join(work, "truth/trees.csv"))
    plots = []
    with open(os.path.join(work, "truth/plots_truth.csv"), newline="") as f:
        for row in csv.DictReader(f):
            plots.append((float(row["x"]), float(row["y"])))
    # The tiles of the sample, and as many plots again centred near their inner edges.
    columns = sorted({math.floor((x - ORIGIN_X) / TILE) for x, _ in plots})
    rows = sorted({math.floor((y - ORIGIN_Y) / TILE) for _, y in plots})
    rng = random.Random(1)
    inside_count = len(plots)
    while len(plots) < 2 * inside_count:
        vertical = rng.random() < 0.5
        if vertical:
            edge = ORIGIN_X + TILE * rng.choice(columns[1:])
            x = edge + rng.uniform(-RADIUS + 0.5, RADIUS - 0.5)
            y = ORIGIN_Y + TILE * rows[0] + rng.uniform(RADIUS, TILE * len(rows) - RADIUS)
        else:
            edge = ORIGIN_Y + TILE * rng.choice(rows[1:])
            y = edge + rng.uniform(-RADIUS + 0.5, RADIUS - 0.5)
            x = ORIGIN_X + TILE * columns[0] + rng.uniform(RADIUS, TILE * len(columns) - RADIUS)
        plots.append((round(x, 2), round(y, 2)))
    with open(os.path.join(work, "data/kuvo3_alat.txt"), "w", newline="") as f:
        for number, (x, y) in enumerate(plots, start=1):
            f.write(f"{number},{x:.2f},{y:.2f}\r\n")
    truths = {number: truth(trees, x, y) for number, (x, y) in enumerate(plots, start=1)}
    crossing = {number: crosses_tile_edge(x, y) for number, (x, y) in enumerate(plots, start=1)}
    runs = {"centre tile": run_step3(build, work, False), "whole plots": run_step3(build, work, True)}

    print("| plots | gathering | n | " + " | ".join(f"{a} bias | {a} RMSE" for a in ATTRIBUTES) + " |")
    print("|---|---|---|" + "---|---|" * len(ATTRIBUTES))
    for group, wanted in (("inside one tile", False), ("crossing a tile edge", True)):
        for mode, estimates in runs.items():
            cells = []
            numbers = [n for n in truths if crossing[n] == wanted]
            for a in ATTRIBUTES:
                errors = [estimates[n][a] - truths[n][a] for n in numbers if estimates[n][a] is not None]
                bias = sum(errors) / len(errors) if errors else float("nan")
                rmse = math.sqrt(sum(e * e for e in errors) / len(errors)) if errors else float("nan")
                cells.append(f"{bias:+.1f} | {rmse:.1f}")
            print(f"| {group} | {mode} | {len(numbers)} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
