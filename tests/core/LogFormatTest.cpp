/*
 * Checks how log::format turns a printf-like pattern and a list of values into one text, and that
 * finished lines reach the capture with category and level. The first two tests run tables of
 * cases through the formatter directly; the last goes through log::info and log::error.
 */
#include "core/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellow;

TEST(LogFormat, fillsEveryPlaceholderKind)
{
    struct Case {
        QString expected;
        QString actual;
    };
    // Length modifiers and the %{...} annotations leave no trace in the output. %f prints six
    // decimals, so 3600.0 gives 3600.000000, and %{bool}d prints a word. With no value left for a
    // placeholder, as in "missing %s", the result is empty text in its place.
    const Case cases[] = {
        {QStringLiteral("loaded 3 managed Bluetooth devices"),
         log::format("loaded %ld managed Bluetooth devices", {3})},
        {QStringLiteral("Bluetooth worker connect: Connect failed"),
         log::format("Bluetooth worker %{public}s: %{public}s", {"connect", QStringLiteral("Connect failed")})},
        {QStringLiteral("Auto-release timer started: 1.000000h (3600.000000s)"),
         log::format("Auto-release timer started: %fh (%fs)", {1.0, 3600.0})},
        {QStringLiteral("Listener ready: Port 52000"), log::format("Listener ready: Port %hu", {52000})},
        {QStringLiteral("flag true, other false"), log::format("flag %{bool}d, other %{bool}d", {true, false})},
        {QStringLiteral("error: broken"), log::format("error: %@", {"broken"})},
        {QStringLiteral("100% sure"), log::format("100%% sure", {})},
        {QStringLiteral("missing "), log::format("missing %s", {})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// A stored or received value may hold anything: one log call stays one line.
TEST(LogFormat, controlCharactersInValuesAreEscaped)
{
    struct Case {
        QString value;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("AA:BB\nStudio"), QStringLiteral("AA:BB\\nStudio")},
        {QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {QString::fromUtf8("esc\x1b[2J del\x7f"), QStringLiteral("esc\\u001B[2J del\\u007F")},
        {QString::fromUtf8("next\u0085line\u2028sep"), QStringLiteral("next\\u0085line\\u2028sep")},
        {QString::fromUtf8("caf\u00e9 \\ 100%"), QString::fromUtf8("caf\u00e9 \\ 100%")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(log::format("Peer %{public}s", {c.value}), QStringLiteral("Peer ") + c.shown);
        // The same value goes in once as QString and once as std::string, so both argument kinds
        // must be escaped alike.
        EXPECT_EQ(log::format("Peer %s", {c.value.toStdString()}), QStringLiteral("Peer ") + c.shown);
    }
    EXPECT_EQ(log::format("Two\nlines %d", {1}), QStringLiteral("Two\nlines 1")) << "the fixed text is ours";
}

TEST(LogFormat, entriesReachTheCaptureWithCategoryAndLevel)
{
    test::LogCapture capture;
    log::info(log::DeviceManager, "Device manager started");
    log::error(log::NetworkService, "Command %s timed out", "HEALTH_CHECK");
    // ASSERT stops the test on a wrong count; the two checks below then account for both entries.
    ASSERT_EQ(capture.entries().size(), 2);
    EXPECT_TRUE(
        capture.contains(QStringLiteral("DeviceManager"), log::Level::Info, QStringLiteral("Device manager started")));
    EXPECT_TRUE(capture.contains(QStringLiteral("NetworkService"), log::Level::Error,
                                 QStringLiteral("Command HEALTH_CHECK timed out")));
}
