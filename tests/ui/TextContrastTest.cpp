#include "ui/TextContrast.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pellow::test;

namespace {

// The measurement on pictures of known colours: grey text on the light
// window that fell short before, and the darker grey that passes.
TEST(TextContrast, findsTheTextsThatStandOutTooLittle)
{
    struct Case {
        const char *ink;
        const char *background;
        bool low;
    };
    const Case cases[] = {
        {"#777777", "#efefef", true},  // 3.9:1
        {"#595959", "#efefef", false}, // 6.0:1
        {"#ffffff", "#308cc6", true},  // 3.7:1, white on the accent blue
        {"#ffffff", "#1f6fa3", false}, // 5.4:1
        {"#a0a0a0", "#2b2b2d", false}, // 6.0:1 on the dark window
        {"#5a5a5e", "#2b2b2d", true},  // 2.0:1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ink) + " on " + c.background);
        QWidget window;
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, QColor(QString::fromLatin1(c.background)));
        colours.setColor(QPalette::WindowText, QColor(QString::fromLatin1(c.ink)));
        window.setPalette(colours);
        window.setAutoFillBackground(true);
        auto *label = new QLabel(QStringLiteral("Peer waiting, ID 3F9A0C"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        window.show();
        const QStringList low = lowContrastTexts(window, window.grab().toImage());
        EXPECT_EQ(low.size(), c.low ? 1 : 0) << low.join(u' ').toStdString();
        label->setEnabled(false);
        EXPECT_TRUE(lowContrastTexts(window, window.grab().toImage()).isEmpty()) << "disabled text is exempt";
    }
}

} // namespace
