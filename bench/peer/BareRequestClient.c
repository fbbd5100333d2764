/* The client of the request benchmark: COUNT requests, one connection each,
 * as a peer sends them: "HEALTH_CHECK" and a NUL, then the reply up to its NUL
 * or the close. Prints the median and the 99th percentile round trip in
 * microseconds. Usage: bare_request_client HOST PORT COUNT */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "ReadMessage.h"

static double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s HOST PORT COUNT\n", argv[0]);
        return 64;
    }
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((unsigned short)atoi(argv[2]))};
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1)
        return 64;
    const int count = atoi(argv[3]);
    double *times = calloc((size_t)count, sizeof *times);
    static const char request[] = "HEALTH_CHECK";
    for (int i = 0; i < count; ++i) {
        const double start = now_us();
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) {
            perror("connect");
            return 1;
        }
        if (write(fd, request, sizeof request) != (ssize_t)sizeof request) {
            perror("write");
            return 1;
        }
        char reply[64];
        const size_t got = read_message(fd, reply, sizeof reply);
        close(fd);
        if (got < 10 || memcmp(reply, "OP_SUCCESS", 10) != 0) {
            fprintf(stderr, "request %d: no OP_SUCCESS\n", i);
            return 1;
        }
        times[i] = now_us() - start;
    }
    qsort(times, (size_t)count, sizeof *times, by_value);
    printf("%.1f %.1f\n", times[count / 2], times[(count * 99) / 100]);
    return 0;
}
