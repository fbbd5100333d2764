/*
 * Pins down the text protocol between peers, from command words to framed bytes, with tables of
 * inputs and exact expected results. A message is a command word, optionally followed by a line
 * feed and a detail, and on TCP it ends with a NUL byte. On the receiving side bytes go through
 * the frame reader, then the UTF-8 check, then the codec, which splits the text or maps it to a
 * request outcome. Further groups cover counting visible characters and building and parsing
 * advertised names. The tests share no changing state, so their order does not matter.
 */
#include "peer/PeerPrinters.h"
#include "peer/protocol/DeviceCommand.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"
#include "peer/protocol/TextCharacters.h"
#include "peer/tcp/TcpFraming.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace pellow;

namespace {

// Stands for an absent detail in the tables below, and in one reply case for a reply that never
// came.
const std::optional<QString> none;

TEST(DeviceCommandText, roundTripsEveryCommandAndNothingElse)
{
    const std::pair<DeviceCommand, const char *> texts[] = {
        {DeviceCommand::healthCheck, "HEALTH_CHECK"},    {DeviceCommand::released, "RELEASED"},
        {DeviceCommand::connected, "CONNECTED"},         {DeviceCommand::pleaseRelease, "PLEASE_RELEASE"},
        {DeviceCommand::operationSuccess, "OP_SUCCESS"}, {DeviceCommand::operationFailed, "OP_FAILED"},
    };
    for (const auto &[command, text] : texts) {
        EXPECT_EQ(commandText(command), QString::fromLatin1(text));
        EXPECT_EQ(commandFromText(QString::fromLatin1(text)), command) << text;
    }
    // Matching is exact: lower case, a space on either side or a hyphen for the underscore makes
    // the word unknown, and empty text names no command.
    for (const char *other : {"op_success", " OP_SUCCESS", "OP_SUCCESS ", "", "HEALTH-CHECK"})
        EXPECT_EQ(commandFromText(QString::fromLatin1(other)), std::nullopt) << other;
}

struct DecodeCase {
    const char *text;
    // The command word as received; it is kept even when it names no known command, as with
    // op_success.
    const char *firstPiece;
    std::optional<DeviceCommand> command;
    std::optional<QString> detail;
};

class MessageDecoding : public testing::TestWithParam<DecodeCase> {};

// Leading line feeds are skipped, the next one ends the command, and what remains is the detail.
// With OP_FAILED, two line feeds and more text, the first line feed separates and the second stays
// as the start of the detail. A line feed with nothing after it gives no detail rather than an
// empty one.
TEST_P(MessageDecoding, splitsAtTheFirstLineFeedAfterTheCommand)
{
    const DecodeCase &c = GetParam();
    const DecodedMessage message = decodeMessage(QString::fromUtf8(c.text));
    EXPECT_EQ(message.firstPiece, QString::fromUtf8(c.firstPiece));
    EXPECT_EQ(message.command, c.command);
    EXPECT_EQ(message.detail, c.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageDecoding,
    testing::Values(DecodeCase{"HEALTH_CHECK", "HEALTH_CHECK", DeviceCommand::healthCheck, none},
                    DecodeCase{"OP_FAILED\ntimeout", "OP_FAILED", DeviceCommand::operationFailed, "timeout"},
                    DecodeCase{"\nOP_SUCCESS", "OP_SUCCESS", DeviceCommand::operationSuccess, none},
                    DecodeCase{"\n\nCONNECTED\nany detail", "CONNECTED", DeviceCommand::connected, "any detail"},
                    DecodeCase{"RELEASED\n", "RELEASED", DeviceCommand::released, none},
                    DecodeCase{"OP_FAILED\n\nline two\nline three", "OP_FAILED", DeviceCommand::operationFailed,
                               "\nline two\nline three"},
                    DecodeCase{"op_success", "op_success", std::nullopt, none},
                    DecodeCase{"\n", "", std::nullopt, none}, DecodeCase{"", "", std::nullopt, none}),
    pellow::test::CaseName());

TEST(MessageEncoding, appendsTheDetailAfterALineFeed)
{
    EXPECT_EQ(encodeMessage(DeviceCommand::healthCheck), QStringLiteral("HEALTH_CHECK"));
    EXPECT_EQ(encodeMessage(DeviceCommand::pleaseRelease, QStringLiteral("why")),
              QStringLiteral("PLEASE_RELEASE\nwhy"));
}

struct ReplyCase {
    const char *name;
    std::optional<QString> text;
    RequestOutcome outcome;
};

class ReplyOutcome : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyOutcome, mapsTheReplyText)
{
    EXPECT_EQ(outcomeFromReply(GetParam().text), GetParam().outcome);
}

// A missing and an empty reply both give no_response, while a lone line feed is a reply with an
// unknown, empty command and gives bad_cmd. An unknown command is quoted up to 30 characters: of
// the 40 in fortyCharacters, the 26 letters and 0123 remain. In cutOnCharacters an e with its
// accent is two UTF-16 units but one character, so 30 pairs, or 60 units, survive.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyOutcome,
    testing::Values(
        ReplyCase{"success", QStringLiteral("OP_SUCCESS"), {DeviceCommand::operationSuccess, none}},
        ReplyCase{"failedWithDetail", QStringLiteral("OP_FAILED\nbusy"), {DeviceCommand::operationFailed, "busy"}},
        ReplyCase{"leadingLineFeed", QStringLiteral("\nOP_SUCCESS"), {DeviceCommand::operationSuccess, none}},
        ReplyCase{"nothing", none, {DeviceCommand::operationFailed, "no_response"}},
        ReplyCase{"empty", QString(), {DeviceCommand::operationFailed, "no_response"}},
        ReplyCase{"lowerCase", QStringLiteral("op_success"), {DeviceCommand::operationFailed, "bad_cmd: op_success"}},
        ReplyCase{"fortyCharacters",
                  QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"),
                  {DeviceCommand::operationFailed, "bad_cmd: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}},
        ReplyCase{"cutOnCharacters",
                  QString(QStringLiteral("e\u0301")).repeated(31),
                  {DeviceCommand::operationFailed, "bad_cmd: " + QString(QStringLiteral("e\u0301")).repeated(30)}},
        ReplyCase{"onlyLineFeed", QStringLiteral("\n"), {DeviceCommand::operationFailed, "bad_cmd: "}}),
    pellow::test::CaseName());

TEST(Utf8, rejectsWhatIsNotUtf8)
{
    EXPECT_EQ(decodeUtf8(QByteArray("CONNECTED")), QStringLiteral("CONNECTED"));
    EXPECT_EQ(decodeUtf8(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    // In order: a byte that UTF-8 never uses, a two-byte sequence cut short, an encoded surrogate,
    // and an overlong form of the slash. The result is no text at all rather than text with
    // replacement characters.
    for (const QByteArray &bad :
         {QByteArray("\xff"), QByteArray("OP\xc3"), QByteArray("\xed\xa0\x80"), QByteArray("\xc0\xaf")})
        EXPECT_EQ(decodeUtf8(bad), std::nullopt) << bad.toHex().toStdString();
}

TEST(TcpFramingWire, healthCheckAndItsReplyAreTheTextAndOneNul)
{
    // The explicit length keeps the NUL in the expected bytes: 12 for the text and one more.
    // Likewise OP_SUCCESS has 10 bytes and is framed as 11.
    EXPECT_EQ(frameMessage(QStringLiteral("HEALTH_CHECK")), QByteArray("HEALTH_CHECK\0", 13));
    EXPECT_EQ(frameMessage(QStringLiteral("OP_SUCCESS")).size(), 11);
}

// Every way of cutting a reply into two or three segments, also inside the
// two bytes of "é", gives the same message once the delimiter is in.
TEST(TcpFramingReader, anySplitGivesOneMessage)
{
    // The length is given because the literal contains a NUL: 15 bytes of message, the NUL at
    // index 15, then the five bytes "trail", which must not show up in the message.
    const QByteArray wire = QByteArray("OP_FAILED\ncaf\xc3\xa9\0trailing", 21);
    const QByteArray message = QByteArray("OP_FAILED\ncaf\xc3\xa9");
    for (qsizetype first = 0; first <= wire.size(); ++first) {
        // Starting at first includes an empty middle segment, so cuts into two pieces and appends
        // of nothing are covered as well.
        for (qsizetype second = first; second <= wire.size(); ++second) {
            FrameReader reader;
            reader.append(wire.left(first));
            reader.append(wire.mid(first, second - first));
            // By now second bytes have been delivered, so the reader is complete from 16 bytes on,
            // when the NUL itself has arrived, and not at 15, when only the text has.
            EXPECT_EQ(reader.isComplete(), second > message.size());
            reader.append(wire.mid(second));
            ASSERT_TRUE(reader.isComplete()) << first << "/" << second;
            EXPECT_EQ(reader.message(), message);
        }
    }
    FrameReader reader;
    reader.append(wire);
    EXPECT_EQ(decodeUtf8(reader.message()), QString::fromUtf8("OP_FAILED\ncaf\u00e9"));
}

TEST(TcpFramingReader, withoutDelimiterKeepsEverythingAndStaysIncomplete)
{
    FrameReader reader;
    reader.append("OP_");
    reader.append("SUCCESS");
    EXPECT_FALSE(reader.isComplete());
    EXPECT_EQ(reader.buffered(), QByteArray("OP_SUCCESS"));
    // An unfinished message reads as empty; the bytes so far can be seen only through buffered().
    EXPECT_EQ(reader.message(), QByteArray());
}

TEST(TcpFramingReader, limitCountsBytesWithoutDelimiter)
{
    // A limit of 4 allows four bytes of text, and the NUL comes on top, so five bytes pass.
    FrameReader exact(4);
    EXPECT_TRUE(exact.append(QByteArray("ABCD\0", 5)));
    EXPECT_TRUE(exact.isComplete());

    FrameReader over(4);
    EXPECT_TRUE(over.append("ABC"));
    // Three bytes are held and two more arrive before the NUL, making 5 against a limit of 4. The
    // delimiter in the same segment does not rescue the message.
    EXPECT_FALSE(over.append(QByteArray("DE\0", 3)));
    EXPECT_TRUE(over.isOverLimit());
    EXPECT_FALSE(over.isComplete());
    // Going over the limit is final: a later delimiter is refused too.
    EXPECT_FALSE(over.append(QByteArray("\0", 1)));
}

struct CharactersCase {
    const char16_t *text;
    qsizetype count;
    const char16_t *firstTwo;
};

// Plain printable text and text with marks, pairs and joiners alike.
TEST(TextCharacters, countAndCutWhatAPersonSeesAsCharacters)
{
    // A carriage return with its line feed counts as one character, as do a letter with its
    // combining accent and an emoji with its skin tone. The thumb with its tone takes four UTF-16
    // units, so cutting by units could split it.
    const CharactersCase cases[] = {
        {u"3F9A0C", 6, u"3F"},
        {u"a b~", 4, u"a "},
        {u"\r\nx\r\n", 3, u"\r\nx"},
        {u"\tab", 3, u"\ta"},
        {u"e\u0301te\u0301", 3, u"e\u0301t"},
        {u"\U0001F44D\U0001F3FDok", 3, u"\U0001F44D\U0001F3FDo"},
        {u"", 0, u""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(characterCount(text), c.count) << text.toStdString();
        EXPECT_EQ(leftCharacters(text, 2), QString::fromUtf16(c.firstTwo)) << text.toStdString();
    }
}

struct ShortIdentityCase {
    const char *identity;
    const char *shortId;
};

// Hyphens and surrounding white space are dropped, letters become upper case, and at most six
// characters remain; a shorter identity gives a shorter result.
TEST(PeerNames, shortIdentity)
{
    const ShortIdentityCase cases[] = {
        {"3f9a0c11-2222-3333-4444-555566667777", "3F9A0C"}, {"  ab-cd \n", "ABCD"}, {"", ""}, {"3F9A0C0000", "3F9A0C"}};
    for (const auto &c : cases)
        EXPECT_EQ(shortIdentity(QString::fromUtf8(c.identity)), QString::fromUtf8(c.shortId)) << c.identity;
    EXPECT_EQ(serviceName(QStringLiteral("3f9a0c11222233334444555566667777")), QStringLiteral("Pellow-3F9A0C"));
}

// The prefix, six identity characters and second hyphen take 14 characters, which leaves 14 for
// the display name. Its hyphens become spaces, so Studio-Mac-Mini is cut to "Studio Mac Min".
// Trimming also follows the cut: the 14th character of "Abcdefghijklm x" is a space and goes. A
// name with nothing left also loses its hyphen.
TEST(PeerNames, advertisedNameFitsTwentyEightCharacters)
{
    const QString identity = QStringLiteral("3F9A0C11222233334444555566667777");
    const std::pair<const char *, const char *> cases[] = {
        {"Studio-Mac-Mini", "Pellow-3F9A0C-Studio Mac Min"},
        {"  Studio  ", "Pellow-3F9A0C-Studio"},
        {"---", "Pellow-3F9A0C"},
        {"", "Pellow-3F9A0C"},
        {"Abcdefghijklm x", "Pellow-3F9A0C-Abcdefghijklm"},
    };
    for (const auto &[display, expected] : cases) {
        const QString name = advertisedName(identity, QString::fromUtf8(display));
        EXPECT_EQ(name, QString::fromUtf8(expected)) << display;
        EXPECT_LE(name.size(), 28);
    }
}

struct ParseCase {
    const char *name;
    std::optional<PeerName> parsed;
};

// Only the first hyphen after the identity separates, so the display name may contain hyphens
// itself. A missing or blank display name becomes Mac, but a blank identity or a prefix in other
// case is rejected.
TEST(PeerNames, parseAdvertisedName)
{
    const ParseCase cases[] = {
        {"Pellow-3f9a0c-Studio-Mac", PeerName{"3F9A0C", "Studio-Mac"}},
        {"Pellow-3F9A0C", PeerName{"3F9A0C", "Mac"}},
        {"Pellow-3F9A0C-  ", PeerName{"3F9A0C", "Mac"}},
        {"Pellow- ab -x", PeerName{"AB", "x"}},
        {"pellow-3F9A0C", std::nullopt},
        {"Pellow- -x", std::nullopt},
        {"Pellow-", std::nullopt},
        {"Pellow", std::nullopt},
        {"Other-3F9A0C", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseAdvertisedName(QString::fromUtf8(c.name)), c.parsed) << c.name;
}

TEST(PeerNames, uuidText)
{
    EXPECT_TRUE(isUuidText(QStringLiteral("3f9a0c11-2222-3333-4444-555566667777")));
    EXPECT_TRUE(isUuidText(QStringLiteral("3F9A0C11-2222-3333-4444-555566667777")));
    // This one has 31 hexadecimal digits, and the last text below has the right shape but ends in
    // a G.
    EXPECT_FALSE(isUuidText(QStringLiteral("3F9A0C1122223333444455556666777")));
    EXPECT_FALSE(isUuidText(QStringLiteral("3F9A0C")));
    EXPECT_FALSE(isUuidText(QStringLiteral("3F9A0C11-2222-3333-4444-55556666777G")));
}

} // namespace
