/* Reads one NUL-ended message of the peer protocol, or what came before the
 * close or a full buffer; returns the bytes read. */
#pragma once

#include <string.h>
#include <unistd.h>

static size_t read_message(int fd, char *buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n <= 0)
            break;
        got += (size_t)n;
        if (memchr(buffer, '\0', got))
            break;
    }
    return got;
}
