#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellow::json {

// A JSON value as plain code reads it: the command line prints the running
// instance's status without Qt.
struct Value {
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string string; // UTF-8; may hold NUL and control characters
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The member of an object; nullptr when absent or this is no object.
    const Value *member(std::string_view key) const;
    // The member's text; empty when it is absent or no string.
    std::string text(std::string_view key) const;
    // The member's truth; false when it is absent or no boolean.
    bool flag(std::string_view key) const;
};

// The value of a whole JSON text (RFC 8259), nested at most 64 deep; nothing
// for anything else. Escaped lone surrogates become U+FFFD.
std::optional<Value> parse(std::string_view text);

} // namespace pellow::json
