/*
 * A knight's-tour entry for quvo, in standard C.
 *
 *     cc -O2 -o knights_tour knights_tour.c        (POSIX)
 *     gcc -O2 -o knights_tour.exe knights_tour.c   (Windows, MinGW)
 *
 * knights_tour [X Y] searches a tour of the 8 x 8 board from the square (X, Y), by default
 * (0, 0), and writes route.dat and time.dat into the current folder.
 */
/* clock_gettime, also under -std=c11: the standard feature-test macro. */
#define _POSIX_C_SOURCE 200809L /* NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#define SIDE 8
#define SQUARES 64 /* SIDE x SIDE */

/* The eight knight's moves, tried in this order when two squares tie. */
static const int move_x[8] = {1, 2, 2, 1, -1, -2, -2, -1};
static const int move_y[8] = {-2, -1, 1, 2, 2, 1, -1, -2};

static int visited[SIDE][SIDE];
static int route_x[SQUARES], route_y[SQUARES];

/*
 * quvo's tick: 65536 periods of a 1193180 Hz clock, about 1/18.2 s. Only the difference of
 * the two counts matters, so any monotonic clock will do; the count wraps modulo 2^32.
 */
static uint32_t tick_count(void) {
#ifdef _WIN32
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    uint64_t count = (uint64_t)now.QuadPart, hz = (uint64_t)frequency.QuadPart;
    /* Whole seconds and the rest apart, so that nothing overflows 64 bits. */
    uint64_t scaled = count / hz * 1193180 + count % hz * 1193180 / hz;
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t scaled = (uint64_t)now.tv_sec * 1193180 + (uint64_t)now.tv_nsec * 1193180 / 1000000000;
#endif
    return (uint32_t)(scaled / 65536);
}

static int is_free(int x, int y) {
    return x >= 0 && x < SIDE && y >= 0 && y < SIDE && !visited[y][x];
}

/* Free squares a knight can reach from (x, y). */
static int onward_moves(int x, int y) {
    int count = 0;
    for (int m = 0; m < 8; ++m) {
        count += is_free(x + move_x[m], y + move_y[m]);
    }
    return count;
}

/*
 * Visits (x, y) as turn `turn` (0-based) and completes the tour from there. Warnsdorff's
 * rule: try the squares with the fewest onward moves first; backtrack if one dead-ends.
 */
static int tour_from(int x, int y, int turn) {
    visited[y][x] = 1;
    route_x[turn] = x;
    route_y[turn] = y;
    if (turn == SQUARES - 1) {
        return 1;
    }
    int tried[8] = {0};
    for (;;) {
        int best = -1, best_degree = 9;
        for (int m = 0; m < 8; ++m) {
            int nx = x + move_x[m], ny = y + move_y[m];
            if (!tried[m] && is_free(nx, ny) && onward_moves(nx, ny) < best_degree) {
                best = m;
                best_degree = onward_moves(nx, ny);
            }
        }
        if (best < 0) {
            visited[y][x] = 0;
            return 0;
        }
        tried[best] = 1;
        if (tour_from(x + move_x[best], y + move_y[best], turn + 1)) {
            return 1;
        }
    }
}

static int write_file(const char* name, const unsigned char* bytes, size_t size) {
    FILE* file = fopen(name, "wb"); /* "b": no line-end translation on Windows */
    if (file == NULL) {
        return 0;
    }
    int written = fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

/* Each count as four bytes, least significant first, whatever the machine's byte order. */
static void put_little_endian(unsigned char* at, uint32_t count) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (unsigned char)(count >> (8 * i));
    }
}

static int read_coordinate(const char* text, int* value) {
    char* end;
    long number = strtol(text, &end, 10);
    *value = (int)number;
    return *text != '\0' && *end == '\0' && number >= 0 && number < SIDE;
}

int main(int argc, char** argv) {
    int x = 0, y = 0;
    if (argc != 1 && (argc != 3 || !read_coordinate(argv[1], &x) || !read_coordinate(argv[2], &y))) {
        fputs("usage: knights_tour [X Y]  (start square, each 0 to 7)\n", stderr);
        return 2;
    }

    uint32_t start = tick_count();
    int found = tour_from(x, y, 0);
    uint32_t end = tick_count();
    if (!found) {
        fputs("knights_tour: no tour found\n", stderr);
        return 1;
    }

    /* The route: 64 squares in turn order, each as its column byte, then its row byte. */
    unsigned char route[2 * SQUARES];
    for (size_t turn = 0; turn < SQUARES; ++turn) {
        route[2 * turn] = (unsigned char)route_x[turn];
        route[2 * turn + 1] = (unsigned char)route_y[turn];
    }
    /* The time: the start count, then the end count. */
    unsigned char times[8];
    put_little_endian(times, start);
    put_little_endian(times + 4, end);

    if (!write_file("route.dat", route, sizeof route) || !write_file("time.dat", times, sizeof times)) {
        perror("knights_tour: cannot write route.dat and time.dat");
        return 1;
    }
    return 0;
}
