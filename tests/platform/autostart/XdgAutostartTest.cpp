/*
 * Runs XdgAutostart against real files in temporary directories, so the user's own autostart
 * folder stays untouched. An item is built from an entry path and an executable path; the tests
 * then register or unregister it, or ask whether it is enabled, and compare the answer with the
 * file on disk. Success comes back as nullopt and failure as a text, so the tests check for the
 * absence of a value first.
 */
#include "platform/linux/autostart/XdgAutostart.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;

namespace {

QString readAll(const QString &path)
{
    // A file that cannot be opened reads as an empty string, so a missing entry shows up as a
    // failed comparison.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(XdgAutostart, registerWritesAnEntryThatStartsThisExecutableAndUnregisterRemovesIt)
{
    QTemporaryDir dir;
    // The autostart directory does not exist yet, so registering has to create it as well.
    const QString entry = dir.filePath(QStringLiteral("autostart/pellow.desktop"));
    XdgAutostart item(entry, QStringLiteral("/opt/pellow/bin/pellow"));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const QString text = readAll(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The newlines on both sides pin the whole line: a plain path must appear without quotes or
    // extra arguments.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/pellow/bin/pellow\n")));
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFile::exists(entry));
}

// The path reaches the Exec line quoted so that a desktop's launcher runs exactly it.
TEST(XdgAutostart, executablePathWithReservedCharactersIsQuoted)
{
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("pellow.desktop"));
    XdgAutostart item(entry, QStringLiteral("/home/a b/$HOME/\"x\"/100%/pellow"));
    ASSERT_EQ(item.registerItem(), std::nullopt);
    // Unescaped, the expected value is "/home/a b/\\$HOME/\\"x\\"/100%%/pellow" with its outer
    // quotes. Quoting puts one backslash before $ and ", the string escaping of desktop files
    // doubles that backslash, and % is doubled because a single one starts a field code.
    EXPECT_TRUE(readAll(entry).contains(QStringLiteral("\nExec=\"/home/a b/\\\\$HOME/\\\\\"x\\\\\"/100%%/pellow\"\n")));
}

// A full disk: the entry there before stays whole and the failure is told.
TEST(XdgAutostart, anEntryCutShortByAFullDiskLeavesTheEarlierOne)
{
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("pellow.desktop"));
    ASSERT_EQ(XdgAutostart(entry, QStringLiteral("/usr/bin/pellow")).registerItem(), std::nullopt);
    const QString before = readAll(entry);
    std::optional<QString> failure;
    {
        // The limit object lives only in this block and is gone before the checks below.
        test::FileSizeLimit limit(64);
        failure = XdgAutostart(entry, QStringLiteral("/opt/pellow/bin/pellow")).registerItem();
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not write ") + entry)) << failure->toStdString();
    EXPECT_EQ(readAll(entry), before);
    // No second visible file may stay beside the entry, such as a partial copy under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pellow.desktop")});
}

TEST(XdgAutostart, hiddenEntryCountsAsDisabled)
{
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("pellow.desktop"));
    // The file exists in both halves and only Hidden differs, so existence alone must not count as
    // enabled.
    write(entry, "[Desktop Entry]\nType=Application\nExec=pellow\nHidden=true\n");
    EXPECT_FALSE(XdgAutostart(entry, QStringLiteral("pellow")).isEnabled());
    write(entry, "[Desktop Entry]\nType=Application\nExec=pellow\nHidden=false\n");
    EXPECT_TRUE(XdgAutostart(entry, QStringLiteral("pellow")).isEnabled());
}

TEST(XdgAutostart, failureComesBackWithADescription)
{
    QTemporaryDir dir;
    // A regular file stands where a parent directory is needed, so creating the path fails even
    // for root.
    write(dir.filePath(QStringLiteral("file")), "x");
    XdgAutostart item(dir.filePath(QStringLiteral("file/autostart/pellow.desktop")), QStringLiteral("pellow"));
    const auto failure = item.registerItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
}
