#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pellow::fuzz {

// A property every input must keep; a broken one is a crash libFuzzer keeps.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace pellow::fuzz
