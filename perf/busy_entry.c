/* An entry that takes a known time and finds a tour: it keeps a core busy for BUSY_US
 * microseconds of the monotonic clock, then writes a fixed tour and an empty time file.
 * Busy rather than asleep, so that its time is its own and not the scheduler's. */
#include <stdio.h>
#include <time.h>

#ifndef BUSY_US
#define BUSY_US 5000
#endif

/* The sample entry's tour from (0, 0), column then row of each turn. */
static const unsigned char tour[128] = {
    0, 0, 1, 2, 2, 0, 0, 1, 1, 3, 0, 5, 1, 7, 3, 6, 5, 7, 7, 6, 6, 4, 7, 2, 6, 0, 4, 1, 6, 2,
    7, 0, 5, 1, 3, 0, 1, 1, 0, 3, 1, 5, 0, 7, 2, 6, 4, 7, 6, 6, 7, 4, 5, 5, 6, 7, 7, 5, 6, 3,
    7, 1, 5, 0, 3, 1, 1, 0, 2, 2, 4, 3, 2, 4, 4, 5, 3, 7, 1, 6, 0, 4, 2, 5, 0, 6, 2, 7, 4, 6,
    3, 4, 5, 3, 3, 2, 4, 0, 6, 1, 7, 3, 5, 2, 3, 3, 5, 4, 4, 2, 2, 1, 0, 2, 1, 4, 3, 5, 2, 3,
    4, 4, 5, 6, 7, 7, 6, 5};

static long long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(void) {
    const long long end = now_us() + BUSY_US;
    while (now_us() < end) {
    }
    static const unsigned char no_time[8] = {0};
    FILE* route = fopen("route.dat", "wb");
    FILE* time_file = fopen("time.dat", "wb");
    if (route == NULL || time_file == NULL) {
        return 1;
    }
    fwrite(tour, 1, sizeof tour, route);
    fwrite(no_time, 1, sizeof no_time, time_file);
    return fclose(route) != 0 || fclose(time_file) != 0;
}
