#include "core/Utf8Text.h"

#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>

using namespace pellow;

// The worker trims and checks in plain C++, the application with Qt: both
// must agree, or an address or name would change on its way across.
namespace {

std::string encode(char32_t c)
{
    // Not through QString::fromUcs4(), which would drop U+FEFF as a byte order mark.
    const QChar units[2] = {QChar::requiresSurrogates(c) ? QChar::highSurrogate(c) : QChar(c), QChar::lowSurrogate(c)};
    return QString(units, QChar::requiresSurrogates(c) ? 2 : 1).toStdString();
}

} // namespace

TEST(Utf8Text, everyCodePointIsWhiteSpaceExactlyWhenQtSaysSo)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text = encode(c);
        ASSERT_EQ(utf8::trimmed("x" + text + "x"), "x" + text + "x");
        ASSERT_EQ(utf8::trimmed(text).empty(), QChar::isSpace(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Utf8Text, trimsBothEndsAsQtDoesAndLeavesBytesThatAreNotUtf8)
{
    const std::string cases[] = {
        "  AA:BB:CC:DD:EE:01\n",
        "\t\r\n\v\f",
        "\u00a0\u3000Magic Keyboard\u2028\u2029\u205f",
        "\u200bzero width space is text\u200b",
        "inner  \u00a0 spaces stay",
        "\u00e9t\u00e9 \U0001F600 ",
        "",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8::trimmed(text), QString::fromStdString(text).trimmed().toStdString());
    }
    EXPECT_EQ(utf8::trimmed(" \xff "), "\xff");
    EXPECT_EQ(utf8::trimmed(" \xa0"), "\xa0");        // a continuation byte alone
    EXPECT_EQ(utf8::trimmed("\xc2 "), "\xc2");        // a cut sequence
    EXPECT_EQ(utf8::trimmed("\x80\xc2\xa0"), "\x80"); // text, then a no-break space
}

TEST(Utf8Text, validityAgreesWithQtsDecoder)
{
    const std::string cases[] = {
        "plain ASCII",
        "\u00e9\u0800\uffff\U00010000\U0010FFFF",
        "\xc0\x80",             // overlong
        "\xe0\x80\xaf",         // overlong
        "\xed\xa0\x80",         // a surrogate
        "\xf4\x90\x80\x80",     // past U+10FFFF
        "\xf8\x88\x80\x80\x80", // five bytes
        "AA\xc3",               // cut at the end
        "\xc3(",                // a lead byte without its continuation
        "\x80",                 // a continuation byte alone
        "\xff\xfe",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString decoded = decoder(QByteArray::fromStdString(text));
        EXPECT_EQ(utf8::isValid(text), !decoder.hasError());
    }
}

// What a device or peer name may carry to a terminal: every control character
// is written out, and the escapes can be told from text that looks like one.
TEST(Utf8Text, escapedControlsWritesOutWhatATerminalWouldObey)
{
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"Magic Keyboard", "Magic Keyboard"},
        {"\x1b[2Jcleared", "\\x1B[2Jcleared"},
        {"bell\x07", "bell\\x07"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"two\nlines\r\tend", "two\\nlines\\r\\tend"},
        {"del\x7f", "del\\x7F"},
        {"\xc2\x9b"
         "31m C1 CSI",
         "\\u009B31m C1 CSI"},
        {"\xc2\x85next line", "\\u0085next line"},
        {"not \xff UTF-8, cut \xc3", "not \\xFF UTF-8, cut \\xC3"},
        {"back\\x07slash", "back\\\\x07slash"},
        {"\u00e9t\u00e9 \u00a0 \U0001F600", "\u00e9t\u00e9 \u00a0 \U0001F600"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(utf8::escapedControls(c.text), c.escaped);
    }
}
