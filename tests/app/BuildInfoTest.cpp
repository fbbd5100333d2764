/*
 * Checks how the version text is put together, and that the values built into the program agree
 * with one another.
 */
#include "app/BuildInfo.h"

#include <gtest/gtest.h>

using namespace pellow;

TEST(BuildInfo, versionTextShowsAMissingValueAsAQuestionMark)
{
    EXPECT_EQ(buildinfo::versionText(QStringLiteral("0.1.0"), QStringLiteral("42")), "v0.1.0 (42)");
    EXPECT_EQ(buildinfo::versionText(QStringLiteral("0.1.0"), QString()), "v0.1.0 (?)");
    EXPECT_EQ(buildinfo::versionText(QString(), QStringLiteral("42")), "v? (42)");
}

TEST(BuildInfo, theBuildItselfHasAVersionAndNoFeedByDefault)
{
    EXPECT_EQ(buildinfo::versionText(),
              QStringLiteral("v%1 (%2)").arg(buildinfo::shortVersion(), buildinfo::buildNumber()));
    EXPECT_FALSE(buildinfo::shortVersion().isEmpty());
    // The feed address and its key belong together: both empty or both set passes, one without the
    // other fails.
    EXPECT_TRUE(buildinfo::updateFeedUrl().isEmpty() == buildinfo::updatePublicKey().isEmpty());
    EXPECT_TRUE(buildinfo::helpUrl().isValid()) << buildinfo::helpUrl().toString().toStdString();
}
