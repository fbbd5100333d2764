/*
 * Checks how the computer's name is read from a machine-info file. The table feeds text to
 * envFileValue() and compares the parsed PRETTY_HOSTNAME, while the last test changes a real file
 * under one HostComputerName object to show that nothing is cached between calls.
 */
#include "platform/linux/desktop/HostComputerName.h"
#include "platform/linux/desktop/EnvFile.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellow::test {
namespace {

struct ValueCase {
    const char *label;
    const char *content;
    // nullopt means the key is not assigned anywhere in the text; an empty string means it is
    // assigned without a value. The cases Missing and Empty keep the two apart.
    std::optional<QString> value;
};

class EnvFileValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(EnvFileValueTest, UnquotesAsTheShellDoes)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(envFileValue(QString::fromUtf8(c.content), QStringLiteral("PRETTY_HOSTNAME")), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    MachineInfo, EnvFileValueTest,
    ::testing::Values(
        ValueCase{"Plain", "PRETTY_HOSTNAME=Studio\n", "Studio"},
        ValueCase{"DoubleQuoted", "PRETTY_HOSTNAME=\"Ann's Desk\"\n", "Ann's Desk"},
        ValueCase{"SingleQuotedKeepsBackslashes", "PRETTY_HOSTNAME='A \\\"b\\\"'\n", "A \\\"b\\\""},
        ValueCase{"DoubleQuotedEscapes", "PRETTY_HOSTNAME=\"say \\\"hi\\\" \\\\ \\$5 \\a\"\n", "say \"hi\" \\ $5 \\a"},
        ValueCase{"UnquotedBackslashEscapes", "PRETTY_HOSTNAME=Ann\\'s\\ Desk\n", "Ann's Desk"},
        ValueCase{"JoinedQuotes", "PRETTY_HOSTNAME=Ann\"'s \"'Desk'\n", "Ann's Desk"},
        ValueCase{"TrailingBlanksDropped", "PRETTY_HOSTNAME=Studio  \t\n", "Studio"},
        ValueCase{"QuotedBlanksKept", "PRETTY_HOSTNAME=\"  \"\n", "  "},
        ValueCase{"SpacesAroundEquals", "  PRETTY_HOSTNAME = Studio\n", "Studio"},
        ValueCase{"Utf8", "PRETTY_HOSTNAME=\"Zoë’s Mac\"\n", QString::fromUtf8("Zoë’s Mac")},
        ValueCase{"NoFinalNewline", "PRETTY_HOSTNAME=Studio", "Studio"},
        ValueCase{"CommentsAndOtherKeys",
                  "# PRETTY_HOSTNAME=Wrong\n; PRETTY_HOSTNAME=Wrong\nICON_NAME=computer\nPRETTY_HOSTNAME=Right\n"
                  "CHASSIS=laptop\n",
                  "Right"},
        ValueCase{"QuoteSpanningLines", "PRETTY_HOSTNAME=\"two\nlines\"\nCHASSIS=laptop\n", "two\nlines"},
        ValueCase{"LastAssignmentWins", "PRETTY_HOSTNAME=Old\nPRETTY_HOSTNAME=New\n", "New"},
        ValueCase{"Empty", "PRETTY_HOSTNAME=\n", ""},
        ValueCase{"LongerKeyIsNotIt", "PRETTY_HOSTNAME_OLD=Old\n", std::nullopt},
        ValueCase{"LineWithoutEquals", "PRETTY_HOSTNAME\n", std::nullopt},
        ValueCase{"Missing", "CHASSIS=laptop\n", std::nullopt}),
    [](const ::testing::TestParamInfo<ValueCase> &info) { return std::string(info.param.label); });

TEST(HostComputerNameTest, ReadsThePrettyNameAtEachCall)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("machine-info"));
    HostComputerName names(path);
    // A null and an empty QString compare equal, so this accepts either one as "no name".
    EXPECT_EQ(names.localizedName(), QString()) << "no file";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("PRETTY_HOSTNAME=\"Ann's Desk\"\n");
    // Closing flushes the text to disk; without it the next read through a separate handle could
    // find the file still empty.
    file.close();
    EXPECT_EQ(names.localizedName(), "Ann's Desk");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("CHASSIS=desktop\n");
    file.close();
    EXPECT_EQ(names.localizedName(), QString()) << "key removed";
    // The host name comes from the system and not from this file, so the missing key leaves it
    // untouched.
    EXPECT_EQ(names.hostName(), QSysInfo::machineHostName());
}

} // namespace
} // namespace pellow::test
