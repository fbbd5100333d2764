/*
 * Looks up one key in shell-style assignments with a single forward pass over the text. find goes
 * from assignment to assignment, and readValue consumes each value, even for other keys, because a
 * quoted value may span lines and its content must not be taken for new assignments. All helpers
 * share and advance pos_, so they depend on being called in text order.
 */
#include "platform/linux/desktop/EnvFile.h"

namespace pellow {

namespace {

// Characters a backslash escapes inside double quotes, as in the shell.
bool escapableInDoubleQuotes(QChar c)
{
    return c == u'"' || c == u'\\' || c == u'`' || c == u'$' || c == u'\n';
}

class Parser {
public:
    explicit Parser(const QString &text) : text_(text) {}

    std::optional<QString> find(const QString &key)
    {
        std::optional<QString> found;
        while (pos_ < text_.size()) {
            skipBlank();
            if (atEnd())
                break;
            if (peek() == u'#' || peek() == u';' || peek() == u'\n') {
                skipLine();
                continue;
            }
            // The next '=' may belong to a later line: in "FOO\nBAR=1" it is at 7 while the line
            // ends at 3, so FOO is skipped as no assignment.
            const qsizetype equals = text_.indexOf(u'=', pos_);
            const qsizetype newline = lineEnd();
            if (equals < 0 || equals > newline) {
                skipLine();
                continue;
            }
            const QString name = text_.mid(pos_, equals - pos_).trimmed();
            pos_ = equals + 1;
            QString value = readValue();
            if (name == key)
                found = std::move(value);
        }
        return found;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return text_.at(pos_); }
    qsizetype lineEnd() const
    {
        const qsizetype end = text_.indexOf(u'\n', pos_);
        return end < 0 ? text_.size() : end;
    }
    void skipBlank()
    {
        while (!atEnd() && (peek() == u' ' || peek() == u'\t'))
            ++pos_;
    }
    // On a last line without a newline this leaves pos_ one past the size, which atEnd and the
    // loop in find allow for.
    void skipLine() { pos_ = lineEnd() + 1; }

    // From after '=' to the end of the line, quotes spanning lines included.
    QString readValue()
    {
        skipBlank();
        QString value;
        // For a value of "a b" followed by two blanks, value grows to 5 characters but kept stays
        // at 3, so the inner blank survives and the trailing ones are cut. Quoted or escaped
        // blanks reach the update of kept and stay.
        qsizetype kept = 0; // length without trailing unquoted blanks
        while (!atEnd()) {
            const QChar c = text_.at(pos_++);
            if (c == u'\n')
                break;
            if (c == u'\'') {
                readUntil(value, u'\'', false);
            } else if (c == u'"') {
                readUntil(value, u'"', true);
            } else if (c == u'\\') {
                if (atEnd())
                    break;
                const QChar next = text_.at(pos_++);
                // A backslash before a newline joins the lines: both characters vanish and reading
                // goes on.
                if (next != u'\n')
                    value += next;
            } else {
                value += c;
                if (c == u' ' || c == u'\t')
                    continue;
            }
            kept = value.size();
        }
        value.truncate(kept);
        return value;
    }

    // Appends up to the closing quote and consumes it; without one, the rest of the text becomes
    // part of the value.
    void readUntil(QString &value, QChar quote, bool escapes)
    {
        while (!atEnd()) {
            const QChar c = text_.at(pos_++);
            if (c == quote)
                return;
            // Before other characters the backslash is kept as an ordinary character, so \t in
            // double quotes stays two characters.
            if (escapes && c == u'\\' && !atEnd() && escapableInDoubleQuotes(peek())) {
                const QChar next = text_.at(pos_++);
                if (next != u'\n')
                    value += next;
                continue;
            }
            value += c;
        }
    }

    // Held by reference: the text must outlive the parser, as it does in envFileValue, where the
    // parser is a temporary.
    const QString &text_;
    qsizetype pos_ = 0;
};

} // namespace

std::optional<QString> envFileValue(const QString &content, const QString &key)
{
    return Parser(content).find(key);
}

} // namespace pellow
