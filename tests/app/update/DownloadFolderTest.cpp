/*
 * Saves small downloads into temporary folders with saveDownload and checks the result on disk.
 * The file name comes from the last part of the address after cleaning, or from the fallback if
 * nothing is left. A name already taken gets a number, and a failure gives an empty path with an
 * error text.
 */
#include "app/update/DownloadFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DownloadFolder, namesFromTheAddressStayInsideTheFolder)
{
    struct Case {
        const char *address;
        const char *fallback;
        const char *name;
    };
    // Encoded slashes are decoded before the last part is taken, and leading dots are dropped, so
    // ..%2F..%2F.bashrc becomes bashrc. Other unsuitable characters turn into underscores. "..."
    // has nothing left after its dots, so the fallback is used, and there slashes become
    // underscores too.
    const Case cases[] = {
        {"https://a.example/releases/pellow_1.0_amd64.deb", "Pellow-1.0", "pellow_1.0_amd64.deb"},
        {"https://a.example/x/..%2F..%2F.bashrc", "Pellow-1.0", "bashrc"},
        {"https://a.example/dl/pel%20low;rm%20-rf.deb", "Pellow-1.0", "pel_low_rm_-rf.deb"},
        {"https://a.example/dl/%00evil", "Pellow-1.0", "_evil"},
        {"https://a.example/", "Pellow-1.0", "Pellow-1.0"},
        {"https://a.example/...", "Pellow-1.0/../../x", "Pellow-1.0_.._.._x"},
        {"https://a.example/", "", "Pellow-update"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const SavedDownload saved =
            saveDownload(dir.path(), QUrl(QString::fromUtf8(c.address)), QString::fromUtf8(c.fallback), "bytes");
        EXPECT_EQ(saved.path, dir.filePath(QString::fromUtf8(c.name))) << c.address;
        // Exactly one file may exist, hidden ones included; a file written outside the folder
        // would leave this list empty.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromUtf8(c.name)});
        EXPECT_EQ(contentOf(saved.path), "bytes");
    }
}

TEST(DownloadFolder, neverWritesOverAFileOfTheSameName)
{
    QTemporaryDir dir;
    const QUrl url(QStringLiteral("https://a.example/pellow_1.0_amd64.deb"));
    ASSERT_EQ(saveDownload(dir.path(), url, {}, "first").path, dir.filePath(QStringLiteral("pellow_1.0_amd64.deb")));
    const SavedDownload second = saveDownload(dir.path(), url, {}, "second");
    // The number goes before the extension, so the file keeps its .deb type.
    EXPECT_EQ(second.path, dir.filePath(QStringLiteral("pellow_1.0_amd64 (2).deb")));
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("pellow_1.0_amd64.deb"))), "first");
    EXPECT_EQ(contentOf(second.path), "second");
}

TEST(DownloadFolder, anUnwritableFolderLeavesNothing)
{
    QTemporaryDir dir;
    // A plain file in the folder's place blocks it even for root, whom missing write permission
    // would not stop.
    QFile blocker(dir.filePath(QStringLiteral("Downloads")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const SavedDownload saved =
        saveDownload(blocker.fileName(), QUrl(QStringLiteral("https://a.example/p.deb")), {}, "bytes");
    EXPECT_TRUE(saved.path.isEmpty());
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Downloads")});
}
