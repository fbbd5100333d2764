#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellow::json {

struct Member;

// A JSON value as plain code reads it: the command line prints the running
// instance's status without Qt.
struct Value {
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string string; // UTF-8; may hold NUL and control characters
    std::vector<Value> items;
    std::vector<Member> members; // in the text's order

    // The member of an object; nullptr when absent or this is no object.
    const Value *member(std::string_view key) const;
    // The member's text; empty when it is absent or no string.
    std::string text(std::string_view key) const;
    // The member's truth; false when it is absent or no boolean.
    bool flag(std::string_view key) const;
};

// One member of an object (a type of its own: a pair of an incomplete Value
// is not allowed, and clang's fuzz build refuses it).
struct Member {
    std::string name;
    Value value;
};

// The value of a whole JSON text (RFC 8259), nested at most 64 deep; nothing
// for anything else. Escaped lone surrogates become U+FFFD.
std::optional<Value> parse(std::string_view text);

} // namespace pellow::json
