/* The anchor of the request benchmark: a blocking server that answers every
 * connection's message up to its NUL with "OP_SUCCESS" and a NUL, then closes
 * it, one connection at a time. Prints its port, then serves until killed.
 * Usage: bare_request_server */
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ReadMessage.h"

int main(void)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_ANY)};
    socklen_t length = sizeof address;
    if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 64) != 0
        || getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
        perror("listen");
        return 1;
    }
    printf("%d\n", ntohs(address.sin_port));
    fflush(stdout);
    static const char reply[] = "OP_SUCCESS";
    for (;;) {
        const int fd = accept(listener, NULL, NULL);
        if (fd < 0)
            continue;
        char message[256];
        (void)read_message(fd, message, sizeof message);
        if (write(fd, reply, sizeof reply) != (ssize_t)sizeof reply)
            perror("write");
        close(fd);
    }
}
