/*
 * Checks the sign of compareVersions on pairs of version texts, first pairs that must differ and
 * then pairs that must count as equal.
 */
#include "app/update/VersionOrder.h"

#include <gtest/gtest.h>

using namespace pellow;

TEST(VersionOrder, readsVersionsAsPeopleDo)
{
    struct Case {
        const char *older;
        const char *newer;
    };
    // Numbers compare by value, so 1.9 is older than 1.10, and a letter suffix makes 1.0b2 older
    // than plain 1.0.
    for (const Case &c :
         {Case{"1.9", "1.10"}, Case{"1.2.9", "1.10.0"}, Case{"0.9", "1"}, Case{"1.0", "1.0.1"}, Case{"1.0b2", "1.0"},
          Case{"1.0b2", "1.0b10"}, Case{"1.0a1", "1.0b1"}, Case{"1.0rc1", "1.0.1"}, Case{"1.0b1", "1.0.0.1"},
          Case{"2.0-beta", "2.0"}, Case{"9", "10"}, Case{"1.09", "1.10"}}) {
        EXPECT_LT(compareVersions(QString::fromUtf8(c.older), QString::fromUtf8(c.newer)), 0)
            << c.older << " < " << c.newer;
        EXPECT_GT(compareVersions(QString::fromUtf8(c.newer), QString::fromUtf8(c.older)), 0)
            << c.newer << " > " << c.older;
    }
}

TEST(VersionOrder, equalVersions)
{
    struct Case {
        const char *a;
        const char *b;
    };
    for (const Case &c : {Case{"1.0", "1.0"}, Case{"1.0", "1.0.0"}, Case{"1", "1.0.0.0"}, Case{"1.02", "1.2"},
                          Case{"1.0B1", "1.0b1"}, Case{"v1.0", "V1.0"}}) {
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), 0) << c.a << " == " << c.b;
    }
}
