#!/usr/bin/env python3
"""A knight's-tour entry for quvo, in Python 3 with the standard library only.

    python3 knights_tour.py [X Y]

Searches a tour of the 8 x 8 board from the square (X, Y), by default (0, 0), and writes
route.dat and time.dat into the current folder.
"""
import struct
import sys
import time

SIDE = 8
# The eight knight's moves, tried in this order when two squares tie.
MOVES = [(1, -2), (2, -1), (2, 1), (1, 2), (-1, 2), (-2, 1), (-2, -1), (-1, -2)]


def tick_count():
    """quvo's tick: 65536 periods of a 1193180 Hz clock, about 1/18.2 s.

    Only the difference of the two counts matters, so any monotonic clock will do; the
    count is kept to 32 bits, as the time file holds it.
    """
    return time.monotonic_ns() * 1193180 // (65536 * 10**9) % 2**32


def free_squares(square, visited):
    """The squares a knight can reach from `square` that the tour has not visited yet."""
    x, y = square
    for dx, dy in MOVES:
        nx, ny = x + dx, y + dy
        if 0 <= nx < SIDE and 0 <= ny < SIDE and (nx, ny) not in visited:
            yield nx, ny


def find_tour(square, route, visited):
    """Completes `route` from `square`; True once it holds all 64 squares.

    Warnsdorff's rule: try the squares with the fewest onward moves first, and backtrack
    if one leads to a dead end.
    """
    route.append(square)
    visited.add(square)
    if len(route) == SIDE * SIDE:
        return True
    candidates = sorted(free_squares(square, visited),
                        key=lambda nxt: sum(1 for _ in free_squares(nxt, visited)))
    for nxt in candidates:
        if find_tour(nxt, route, visited):
            return True
    route.pop()
    visited.remove(square)
    return False


def main(args):
    try:
        x, y = (int(a) for a in args) if args else (0, 0)
        if len(args) not in (0, 2) or not (0 <= x < SIDE and 0 <= y < SIDE):
            raise ValueError
    except ValueError:
        sys.exit("usage: knights_tour.py [X Y]  (start square, each 0 to 7)")

    start = tick_count()
    route = []
    find_tour((x, y), route, set())
    end = tick_count()

    # The route: 64 squares in turn order, each as its column byte, then its row byte.
    with open("route.dat", "wb") as f:
        f.write(bytes(c for square in route for c in square))
    # The time: the start count, then the end count, unsigned 32-bit little-endian ("<II").
    with open("time.dat", "wb") as f:
        f.write(struct.pack("<II", start, end))


if __name__ == "__main__":
    main(sys.argv[1:])
