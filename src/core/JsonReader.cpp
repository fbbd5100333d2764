/*
 * Parses JSON text into a tree of Value objects by recursive descent. Reader moves one position
 * through the text: read looks at the next character and hands over to the method for that type,
 * and objects and arrays call read again for their contents. A syntax error returns false up
 * through all levels, and the caller gets no partial tree. The Value lookups at the end give
 * defaults instead of errors.
 */
#include "core/JsonReader.h"

#include <cstdlib>
#include <utility>

namespace pellow::json {

namespace {

// Bounds the recursion, and so the stack, for deeply nested input. The outermost value has depth
// 0, so 64 nested arrays pass if the innermost is empty, but a value inside it fails.
constexpr int kMaxDepth = 64;

// Each byte after the first carries six bits: U+20AC becomes E2 82 AC. The caller replaces
// surrogates first, as they have no valid UTF-8 form.
void appendUtf8(std::string &out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Value> document()
    {
        Value value;
        if (!read(value, 0))
            return std::nullopt;
        skipSpace();
        // Only white space may follow the value, so "1 2" fails.
        if (at_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    // Needs a fresh Value: false sets just the kind and null sets nothing, both relying on the
    // defaults.
    bool read(Value &value, int depth)
    {
        if (depth >= kMaxDepth)
            return false;
        skipSpace();
        if (at_ >= text_.size())
            return false;
        switch (text_[at_]) {
        case '{':
            return readObject(value, depth);
        case '[':
            return readArray(value, depth);
        case '"':
            value.kind = Value::Kind::string;
            return readString(value.string);
        case 't':
            value.kind = Value::Kind::boolean;
            value.boolean = true;
            return word("true");
        case 'f':
            value.kind = Value::Kind::boolean;
            return word("false");
        case 'n':
            return word("null");
        default:
            return readNumber(value);
        }
    }

    bool readObject(Value &value, int depth)
    {
        value.kind = Value::Kind::object;
        ++at_;
        skipSpace();
        if (consume('}'))
            return true;
        for (;;) {
            skipSpace();
            std::string key;
            // A key is required after each comma too, so {"a":1,} fails.
            if (at_ >= text_.size() || text_[at_] != '"' || !readString(key))
                return false;
            skipSpace();
            if (!consume(':'))
                return false;
            Value member;
            if (!read(member, depth + 1))
                return false;
            // Duplicate keys are all kept, in the order of the text.
            value.members.push_back({std::move(key), std::move(member)});
            skipSpace();
            if (consume('}'))
                return true;
            if (!consume(','))
                return false;
        }
    }

    bool readArray(Value &value, int depth)
    {
        value.kind = Value::Kind::array;
        ++at_;
        skipSpace();
        if (consume(']'))
            return true;
        for (;;) {
            Value item;
            // After a comma a value must follow: in [1,] the closing bracket ends up in
            // readNumber, which finds no digit and fails.
            if (!read(item, depth + 1))
                return false;
            value.items.push_back(std::move(item));
            skipSpace();
            if (consume(']'))
                return true;
            if (!consume(','))
                return false;
        }
    }

    // Starts on the opening quote and ends after the closing one, appending the decoded text to
    // out. Raw control characters and unknown escapes fail, as does a missing end quote; bytes
    // from 0x80 up are copied unchecked.
    bool readString(std::string &out)
    {
        ++at_; // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return false;
            const char escape = text_[at_++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t point;
                if (!hex4(point))
                    return false;
                if (point >= 0xD800 && point <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
                    const size_t pair = at_;
                    at_ += 2;
                    char32_t low;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                    else
                        at_ = pair;
                }
                appendUtf8(out, point >= 0xD800 && point <= 0xDFFF ? 0xFFFD : point);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // On a bad digit the position stays where it stopped, so a caller that wants to go on must
    // restore it.
    bool hex4(char32_t &point)
    {
        if (at_ + 4 > text_.size())
            return false;
        point = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            point = point * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    bool readNumber(Value &value)
    {
        const size_t start = at_;
        consume('-');
        if (!digits())
            return false;
        // Both sides allow for the sign: -01 has 3 characters where 2 are allowed and fails, while
        // 0, -0 and 0.5 pass, as the fraction is not read yet.
        if (text_[start + (text_[start] == '-')] == '0' && at_ - start > size_t(1 + (text_[start] == '-')))
            return false; // a leading zero
        if (consume('.') && !digits())
            return false;
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (!consume('+'))
                consume('-');
            if (!digits())
                return false;
        }
        value.kind = Value::Kind::number;
        // strtod needs a terminated string, which a view does not promise, hence the copy. A
        // number too large, such as 1e999, becomes infinity and is not an error.
        value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    bool digits()
    {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start;
    }

    bool word(std::string_view expected)
    {
        if (text_.substr(at_, expected.size()) != expected)
            return false;
        at_ += expected.size();
        return true;
    }

    bool consume(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    std::string_view text_;
    // Never passes the end of text_, which keeps the substr calls from throwing.
    size_t at_ = 0;
};

} // namespace

// The first of several equal keys wins. The pointer leads into members and holds just as long as
// that list is unchanged.
const Value *Value::member(std::string_view key) const
{
    for (const auto &[name, value] : members)
        if (name == key)
            return &value;
    return nullptr;
}

// A missing member, one of another type and an empty string all look the same here; member tells
// them apart.
std::string Value::text(std::string_view key) const
{
    const Value *found = member(key);
    return found && found->kind == Kind::string ? found->string : std::string();
}

// True just for a literal true: the string "true" or the number 1 gives false.
bool Value::flag(std::string_view key) const
{
    const Value *found = member(key);
    return found && found->kind == Kind::boolean && found->boolean;
}

std::optional<Value> parse(std::string_view text)
{
    return Reader(text).document();
}

} // namespace pellow::json
