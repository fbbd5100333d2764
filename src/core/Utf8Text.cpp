/*
 * Checks, trims and escapes UTF-8 held in byte strings. The three public functions read the text
 * through decodeAt(), which gives a code point and its length or marks a single bad byte, so they
 * can step over damaged input and still come to an end. They keep no state between calls.
 */
#include "core/Utf8Text.h"

#include <cstdint>
#include <cstdio>

namespace pellow::utf8 {

namespace {

// Above U+10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point that starts at text[at], and its length in bytes; kInvalid
// (length 1) for a byte that does not start a well-formed sequence.
char32_t decodeAt(std::string_view text, size_t at, size_t &length)
{
    // Callers move on by length, so a bad byte counts as one; at must be below text.size().
    length = 1;
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return lead;
    size_t count;
    char32_t point;
    char32_t lowest;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, point = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, point = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, point = lead & 0x07, lowest = 0x10000;
    } else {
        return kInvalid;
    }
    if (at + count > text.size())
        return kInvalid;
    for (size_t i = 1; i < count; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return kInvalid;
        // C3 A9: 0x03 shifted by 6 is 0xC0, and with 0x29 gives U+00E9.
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // C0 80 would give 0, below the lowest 0x80 for two bytes: an overlong form.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return kInvalid;
    length = count;
    return point;
}

bool isSpace(char32_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

bool isValid(std::string_view text)
{
    for (size_t at = 0, length = 0; at < text.size(); at += length)
        if (decodeAt(text, at, length) == kInvalid)
            return false;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    size_t length = 0;
    while (!text.empty() && isSpace(decodeAt(text, 0, length)))
        text.remove_prefix(length);
    while (!text.empty()) {
        // The last code point starts at most three continuation bytes back.
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        // The code point must reach the end: in "a", a blank and a stray byte 80, the step back
        // lands on the blank, whose length 1 leaves the 80 over, so trimming stops.
        if (!isSpace(decodeAt(text, start, length)) || start + length != text.size())
            break;
        text.remove_suffix(length);
    }
    return text;
}

std::string escapedControls(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    const auto hex = [&escaped](const char *format, unsigned value) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, format, value);
        escaped += buffer;
    };
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        const char32_t point = decodeAt(text, at, length);
        // One byte at a time, since decodeAt() has set length to 1.
        if (point == kInvalid)
            hex("\\x%02X", static_cast<std::uint8_t>(text[at]));
        else if (point == '\n')
            escaped += "\\n";
        else if (point == '\r')
            escaped += "\\r";
        else if (point == '\t')
            escaped += "\\t";
        else if (point == '\\')
            escaped += "\\\\";
        else if (point < 0x20 || point == 0x7F)
            hex("\\x%02X", static_cast<unsigned>(point));
        else if (point >= 0x80 && point <= 0x9F)
            hex("\\u%04X", static_cast<unsigned>(point));
        else
            escaped.append(text.substr(at, length));
    }
    return escaped;
}

} // namespace pellow::utf8
