/* The plainest benchmark loop: system(COMMAND) COUNT times. The peer quvo is measured
   against. */
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    for (long left = atol(argv[1]); left > 0; --left) {
        system(argv[2]);
    }
    return 0;
}
