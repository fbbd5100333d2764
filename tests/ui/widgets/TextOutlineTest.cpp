#include "ui/widgets/TextOutline.h"

#include <QFile>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace pellow::ui;

namespace {

bool mapped(const char *fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileName);
}

QFont serifBold()
{
    QFont font(QStringLiteral("DejaVu Serif"), 11);
    font.setBold(true);
    return font;
}

// The box is the one the font's metrics give, and the glyphs are inside it.
TEST(TextOutlineTest, theOutlineFillsTheBoxTheFontsMetricsGive)
{
    const QFont font(QStringLiteral("DejaVu Sans Mono"), 9);
    for (const QString &text : {QString::fromUtf8("\u2303 \u2325 D"), QStringLiteral("Ab"), QString()}) {
        const TextOutline outline = outlineText(font, text);
        const QFontMetricsF metrics(font);
        EXPECT_DOUBLE_EQ(outline.size.width(), metrics.horizontalAdvance(text)) << text.toStdString();
        EXPECT_DOUBLE_EQ(outline.size.height(), metrics.height()) << text.toStdString();
        EXPECT_EQ(outline.path.isEmpty(), text.isEmpty()) << text.toStdString();
        const QRectF box = QRectF(QPointF(0, 0), outline.size).adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(text.isEmpty() || box.contains(outline.path.boundingRect())) << text.toStdString();
    }
}

// The face opened for the outline is closed with its thread; drawn as text on
// this thread, it stays mapped for the rest of the run.
TEST(TextOutlineTest, theFaceItOpenedIsNotKeptLoaded)
{
    ASSERT_FALSE(mapped("DejaVuSerif-Bold"));
    EXPECT_FALSE(outlineText(serifBold(), QStringLiteral("D")).path.isEmpty());
    EXPECT_FALSE(mapped("DejaVuSerif-Bold"));

    EXPECT_GT(QFontMetricsF(serifBold()).horizontalAdvance(QStringLiteral("D")), 0);
    EXPECT_TRUE(mapped("DejaVuSerif-Bold"));
}

} // namespace
