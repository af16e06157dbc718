#!/usr/bin/python3
"""The map run's pixel work done the straightforward numpy way: the peer that
bench/map_bench.sh times beside kuvo3-cli --map.

For every tile: read its records, normalise both echoes against the terrain model (the
first echo standing on the last where the range difference says so), and bucket the
pulses into 4 m cells of their last echo. For every pixel: gather the pulses of the cells
near its circle from the tiles it reaches, keep those with an echo within 11.28 m, sort
both samples and compute the height statistics and ten percentiles. It writes nothing:
only the work is timed. Usage: map_peer.py ROOT CELL_METRES
"""
import os
import sys

import numpy as np

RADIUS = 11.28
BIN = 4.0
TILE = 100.0
ORIGIN_X, ORIGIN_Y = 2514000.0, 6855000.0

RECORD = np.dtype([("skip", "V44"), ("fx", "<f8"), ("fy", "<f8"), ("fz", "<f4"), ("p1", "V4"), ("fr", "<f4"),
                   ("lx", "<f8"), ("ly", "<f8"), ("lz", "<f4"), ("p2", "V4"), ("lr", "<f4")])
assert RECORD.itemsize == 100


def load_terrain(root):
    fields = open(os.path.join(root, "dtm", "sample.hdr")).read().split()
    ncols, nrows = int(float(fields[0])), int(float(fields[1]))
    x0, y0, cell = float(fields[2]), float(fields[3]), float(fields[4])
    grid = np.fromfile(os.path.join(root, "dtm", fields[6]), dtype="<f4").reshape(nrows, ncols)
    return grid, x0, y0, cell


def heights(z, x, y, terrain):
    grid, x0, y0, cell = terrain
    col = np.clip(np.floor((x - x0) / cell).astype(np.int64), 0, grid.shape[1] - 1)
    row = np.clip(np.floor((y0 - y) / cell).astype(np.int64), 0, grid.shape[0] - 1)
    return (z - grid[row, col]).astype(np.float32)


def load_tile(path, terrain):
    with open(path, "rb") as f:
        count = int(np.frombuffer(f.read(4), dtype="<i4")[0])
        rec = np.frombuffer(f.read(count * 100), dtype=RECORD)
    d = rec["lr"] - rec["fr"]
    own = (d >= 3) & (d < 40)
    fx = np.where(own, rec["fx"], rec["lx"])
    fy = np.where(own, rec["fy"], rec["ly"])
    fz = np.where(own, rec["fz"], rec["lz"])
    lx, ly = rec["lx"], rec["ly"]
    fh, lh = heights(fz, fx, fy, terrain), heights(rec["lz"], lx, ly, terrain)
    # Bucketed by the 4 m cell of the last echo, record order within a cell.
    west = np.floor(lx.min()) if count else 0.0
    south = np.floor(ly.min()) if count else 0.0
    columns = int(np.ceil((TILE + 50) / BIN))
    cells = (np.floor((ly - south) / BIN).astype(np.int64) * columns + np.floor((lx - west) / BIN).astype(np.int64))
    order = np.argsort(cells, kind="stable")
    cells = cells[order]
    return {"fx": fx[order], "fy": fy[order], "lx": lx[order], "ly": ly[order], "fh": fh[order], "lh": lh[order],
            "cells": cells, "west": west, "south": south, "columns": columns}


def gather(tile, x, y):
    c0 = int(np.floor((x - RADIUS - tile["west"]) / BIN))
    c1 = int(np.floor((x + RADIUS - tile["west"]) / BIN))
    r0 = int(np.floor((y - RADIUS - tile["south"]) / BIN))
    r1 = int(np.floor((y + RADIUS - tile["south"]) / BIN))
    parts = []
    for r in range(max(r0, 0), r1 + 1):
        lo = np.searchsorted(tile["cells"], r * tile["columns"] + max(c0, 0))
        hi = np.searchsorted(tile["cells"], r * tile["columns"] + c1 + 1)
        if hi > lo:
            parts.append(slice(lo, hi))
    if not parts:
        return None
    idx = np.concatenate([np.arange(s.start, s.stop) for s in parts])
    inside_last = np.hypot(tile["lx"][idx] - x, tile["ly"][idx] - y) < RADIUS
    inside_first = np.hypot(tile["fx"][idx] - x, tile["fy"][idx] - y) < RADIUS
    return tile["fh"][idx][inside_first], tile["lh"][idx][inside_last]


def statistics(sample):
    # Only the heights above 2 m are read in order, as the map reads them.
    above = np.sort(sample[sample > 2.0])
    if above.size == 0:
        return (np.nan,) * 12
    levels = np.percentile(above, [5, 10, 20, 30, 40, 50, 60, 70, 80, 90])
    return (above.mean(), above.size / sample.size, *levels)


def main():
    root, cell = sys.argv[1], float(sys.argv[2])
    terrain = load_terrain(root)
    folder = os.path.join(root, "data", "als2004", "repros", "bin")
    tiles = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".bin"):
            column, row = (int(part) for part in name[:-4].split("_"))
            tiles[(column, row)] = load_tile(os.path.join(folder, name), terrain)
    columns = [k[0] for k in tiles]
    rows = [k[1] for k in tiles]
    west, east = ORIGIN_X + TILE * min(columns), ORIGIN_X + TILE * (max(columns) + 1)
    south, north = ORIGIN_Y + TILE * min(rows), ORIGIN_Y + TILE * (max(rows) + 1)
    pixels = 0
    checksum = 0.0
    for y in np.arange(north - cell / 2, south, -cell):
        for x in np.arange(west + cell / 2, east, cell):
            column = int((x - ORIGIN_X) // TILE)
            row = int((y - ORIGIN_Y) // TILE)
            firsts, lasts = [], []
            for dc in (-1, 0, 1):
                for dr in (-1, 0, 1):
                    tile = tiles.get((column + dc, row + dr))
                    found = gather(tile, x, y) if tile is not None else None
                    if found is not None:
                        firsts.append(found[0])
                        lasts.append(found[1])
            first = np.concatenate(firsts) if firsts else np.empty(0, np.float32)
            last = np.concatenate(lasts) if lasts else np.empty(0, np.float32)
            stats = statistics(first) + statistics(last)
            checksum += float(np.nansum(stats))
            pixels += 1
    print(f"map_peer: {pixels} pixels of {cell:g} m, checksum {checksum:.3f}")


if __name__ == "__main__":
    main()
