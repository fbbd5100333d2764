/*
 * Checks that localNameForAdvertising() cuts a name to kLocalNameBytes of UTF-8 without splitting
 * a character. The rows pair a given name with the advertised one, and the test checks the length
 * separately from the text.
 */
#include "platform/linux/bluez/BluezAdvertisement.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace pellow::bluez {
namespace {

struct NameCase {
    const char *name;
    QString given;
    QString advertised;
};

// GoogleTest finds this by argument-dependent lookup and names the row in its messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class LocalName : public testing::TestWithParam<NameCase> {};

TEST_P(LocalName, FitsTheScanResponseOnACharacterBoundary)
{
    const QString advertised = localNameForAdvertising(GetParam().given);
    EXPECT_EQ(advertised, GetParam().advertised);
    // The limit counts UTF-8 bytes, not QString units: the name with "Jürgens" has 28 units but
    // takes 29 bytes.
    EXPECT_LE(advertised.toUtf8().size(), kLocalNameBytes);
}

// "Pellow-ABCDEF-" is 14 bytes and "Studio Mac Mini" 15, so 29 fit exactly and the "s" of "Minis"
// is cut as the 30th. In the four-byte row 26 + 4 = 30, so the whole character goes and 26 bytes
// remain.
INSTANTIATE_TEST_SUITE_P(
    Bluez, LocalName,
    testing::Values(NameCase{"LongestAdvertisedName", QStringLiteral("Pellow-ABCDEF-Studio Mac Min"),
                             QStringLiteral("Pellow-ABCDEF-Studio Mac Min")},
                    NameCase{"ExactlyTheBytesThatFit", QStringLiteral("Pellow-ABCDEF-Studio Mac Mini"),
                             QStringLiteral("Pellow-ABCDEF-Studio Mac Mini")},
                    NameCase{"OneByteTooMany", QStringLiteral("Pellow-ABCDEF-Studio Mac Minis"),
                             QStringLiteral("Pellow-ABCDEF-Studio Mac Mini")},
                    // "ü" is two bytes: the 29th byte would be half of it.
                    NameCase{"TwoByteCharacterAcrossTheEnd", QStringLiteral("Pellow-ABCDEF-Studio Mac Minü"),
                             QStringLiteral("Pellow-ABCDEF-Studio Mac Min")},
                    NameCase{"TwoByteCharacterThatFits", QStringLiteral("Pellow-ABCDEF-Jürgens Rechnr"),
                             QStringLiteral("Pellow-ABCDEF-Jürgens Rechnr")},
                    // A four-byte character is one code point in two UTF-16 units: both go, or both stay.
                    NameCase{"FourByteCharacterAcrossTheEnd", QStringLiteral("Pellow-ABCDEF-Rechner 1234\U0001F600"),
                             QStringLiteral("Pellow-ABCDEF-Rechner 1234")},
                    NameCase{"FourByteCharacterThatFits", QStringLiteral("Pellow-ABCDEF-Rechner 123\U0001F600"),
                             QStringLiteral("Pellow-ABCDEF-Rechner 123\U0001F600")},
                    NameCase{"Empty", QString(), QString()}),
    pellow::test::CaseName());

} // namespace
} // namespace pellow::bluez
