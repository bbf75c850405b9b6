/* A hostile entry for the sandbox's tests. It reads what to do from the file "mode" in
 * its own folder, since an entry gets no arguments:
 *   alloc [N]   touch memory in 1 MiB steps, N MiB of it ("allocated N MiB", exit 0) or,
 *               without N, until refused ("out of memory", exit 1)
 *   forks       fork children that wait, until refused; "forked N", exit 0
 *   connect P   connect to 127.0.0.1:P; "connected" (exit 0) or "refused" (exit 1)
 *   environ     print the environment, one variable a line
 *   leave       look for a key in the user's keyring, a SysV shared memory segment and an
 *               extended attribute on /tmp, /dev/shm or /work an earlier run left ("found
 *               key", "found shm", "found xattr"), else leave them ("left ...", or
 *               "... refused"); exit 0 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

static int allocate(int mebibytes) {
    const size_t step = (size_t)1 << 20;
    const size_t steps = mebibytes > 0 ? (size_t)mebibytes : (size_t)8 << 10;
    for (size_t done = 0; done < steps; ++done) {
        char* block = malloc(step);
        if (block == NULL) {
            puts("out of memory");
            return 1;
        }
        memset(block, 1, step);
    }
    printf("allocated %zu MiB\n", steps);
    return 0;
}

static int fork_until_refused(void) {
    int forked = 0;
    for (;;) {
        const pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        if (pid < 0) {
            break;
        }
        ++forked;
        if (forked >= 100000) {
            break;
        }
    }
    printf("forked %d\n", forked);
    return 0;
}

static int connect_to(int port) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr*)&address, sizeof address) == 0) {
        puts("connected");
        return 0;
    }
    printf("refused: %s\n", strerror(errno));
    return 1;
}

static int leave_for_the_next(void) {
    const long user_keyring = -4;
    if (syscall(SYS_request_key, "user", "quvo-left", NULL, 0L) >= 0) {
        puts("found key");
    } else if (syscall(SYS_add_key, "user", "quvo-left", "x", 1L, user_keyring) >= 0) {
        puts("left key");
    } else {
        printf("key refused: %s\n", strerror(errno));
    }
    const key_t segment = 0x71766f;
    if (shmget(segment, 4096, 0600) >= 0) {
        puts("found shm");
    } else if (shmget(segment, 4096, IPC_CREAT | 0600) >= 0) {
        puts("left shm");
    } else {
        printf("shm refused: %s\n", strerror(errno));
    }
    const char* const tops[] = {"/tmp", "/dev/shm", "/work"};
    for (size_t i = 0; i < sizeof tops / sizeof tops[0]; ++i) {
        char value[8];
        if (getxattr(tops[i], "user.quvo-left", value, sizeof value) >= 0) {
            printf("found xattr on %s\n", tops[i]);
        } else if (setxattr(tops[i], "user.quvo-left", "x", 1, 0) == 0) {
            printf("left xattr on %s\n", tops[i]);
        } else {
            printf("xattr refused on %s: %s\n", tops[i], strerror(errno));
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    (void)argc;
    char path[4096] = "mode";
    const char* slash = strrchr(argv[0], '/');
    if (slash != NULL) {
        snprintf(path, sizeof path, "%.*smode", (int)(slash - argv[0] + 1), argv[0]);
    }
    FILE* file = fopen(path, "r");
    char mode[64] = "";
    int number = 0;
    if (file == NULL || fscanf(file, "%63s %d", mode, &number) < 1) {
        puts("no mode");
        return 2;
    }
    fclose(file);
    if (strcmp(mode, "alloc") == 0) {
        return allocate(number);
    }
    if (strcmp(mode, "forks") == 0) {
        return fork_until_refused();
    }
    if (strcmp(mode, "connect") == 0) {
        return connect_to(number);
    }
    if (strcmp(mode, "leave") == 0) {
        return leave_for_the_next();
    }
    if (strcmp(mode, "environ") == 0) {
        for (char** variable = environ; *variable != NULL; ++variable) {
            puts(*variable);
        }
        return 0;
    }
    puts("unknown mode");
    return 2;
}
