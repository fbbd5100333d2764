#include "ui/controls/TintedButton.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;

namespace {

// Records the palette the button hands the style at each paint.
class PaletteRecorder : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_PushButton)
            palettes.append(option->palette);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QList<QPalette> palettes;
};

} // namespace

// The style caches a button's image under the palette's key: a palette made
// anew at each paint filled that cache with images never drawn again.
TEST(TintedButton, paintsWithOneTintedPaletteUntilItsPaletteChanges)
{
    auto *recorder = new PaletteRecorder;
    TintedButton button(QStringLiteral("Quit"), Tint::red);
    button.setStyle(recorder);
    button.resize(120, 30);
    for (int paint = 0; paint < 3; ++paint)
        button.grab();
    ASSERT_EQ(recorder->palettes.size(), 3);
    EXPECT_EQ(recorder->palettes[0].color(QPalette::ButtonText), tintColor(Tint::red, button.palette()));
    EXPECT_EQ(recorder->palettes[1].cacheKey(), recorder->palettes[0].cacheKey());
    EXPECT_EQ(recorder->palettes[2].cacheKey(), recorder->palettes[0].cacheKey());

    QPalette dark = button.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    button.setPalette(dark);
    button.grab();
    ASSERT_EQ(recorder->palettes.size(), 4);
    EXPECT_NE(recorder->palettes[3].cacheKey(), recorder->palettes[0].cacheKey());
    EXPECT_EQ(recorder->palettes[3].color(QPalette::ButtonText), tintColor(Tint::red, dark));
    button.setStyle(nullptr);
    delete recorder;
}
