/*
 * Checks the JSON parser in two ways: documents written by Qt must be read back with the same
 * values, and malformed texts must give no value at all. The last lines fix the nesting limit and
 * the handling of surrogate escapes.
 */
#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace pellow;

// The command line reads what the instance writes with Qt: what QJsonDocument
// writes must come back whole, escapes and all.
TEST(JsonReader, readsBackWhatQtWrites)
{
    // The zero character is appended separately because fromUtf8 would stop at it inside the
    // literal.
    const QString name = QString::fromUtf8("K\u00e9y\x1b[2J\x07\n") + QChar(0) + QString::fromUcs4(U"\U0001F600");
    const QJsonObject object{{QStringLiteral("name"), name},
                             {QStringLiteral("connected"), true},
                             {QStringLiteral("count"), -12.5e2},
                             {QStringLiteral("peer"), QJsonValue::Null},
                             {QStringLiteral("devices"), QJsonArray{QJsonObject{{QStringLiteral("a"), false}}, 3}}};
    // The indented form adds line breaks and blanks between the tokens, which must not change the
    // result.
    for (const auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        const std::optional<json::Value> read = json::parse(QJsonDocument(object).toJson(format).toStdString());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text("name"), name.toStdString());
        EXPECT_TRUE(read->flag("connected"));
        EXPECT_EQ(read->member("count")->number, -1250);
        EXPECT_EQ(read->member("peer")->kind, json::Value::Kind::null);
        const json::Value *devices = read->member("devices");
        // Fatal, so that the indexing below cannot go past the end.
        ASSERT_EQ(devices->items.size(), 2u);
        EXPECT_EQ(devices->items[0].member("a")->kind, json::Value::Kind::boolean);
        EXPECT_EQ(devices->items[1].number, 3);
        EXPECT_EQ(read->member("absent"), nullptr);
        // Asking for text where the member is a boolean gives an empty string, not an error.
        EXPECT_EQ(read->text("connected"), "");
    }
}

TEST(JsonReader, refusesWhatIsNoJson)
{
    const std::string cases[] = {
        "",          "{",         "{\"a\":}", "{\"a\" 1}",
        "[1,]",      "[1 2]",     "01",       "1.",
        "-",         "tru",       "\"open",   "\"raw\ncontrol\"",
        "\"\\x41\"", "\"\\u12\"", "{} {}",    std::string(65, '[') + std::string(65, ']'),
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::parse(text));
    }
    // The limit on nesting lies exactly here: 64 arrays inside each other are read, 65 are refused
    // above.
    EXPECT_TRUE(json::parse(std::string(64, '[') + std::string(64, ']')));
    // A surrogate without its partner does not fail the parse; each of the two becomes U+FFFD and
    // the x between them stays.
    EXPECT_EQ(json::parse("\"\\ud800x\\udfff\"")->string, "\uFFFDx\uFFFD");
    // A proper pair becomes one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Blanks around
    // the value are allowed.
    EXPECT_EQ(json::parse(" \"\\ud83d\\ude00\" ")->string, "\U0001F600");
}
