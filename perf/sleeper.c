/* An entry that takes a known time: it sleeps 50 ms and ends. */
#include <time.h>

int main(void) {
    const struct timespec pause = {0, 50000000};
    nanosleep(&pause, 0);
    return 0;
}
