#pragma once

#include "ui/DarkPalette.h"
#include "ui/TextContrast.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace pellow::test {

// Pictures of the about page and the windows for people to look at, in the
// palette named by the parameter ("light" or "dark"); each run writes them
// anew, and each picture's texts are measured for contrast.
class PageScreenshots : public UpdaterForPages, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const bool dark = QByteArray(GetParam()) == "dark";
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        makeUpdater(true);
    }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void save(QWidget &widget, const QString &name)
    {
        widget.show();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const QString path = QStringLiteral("%1/%2-%3.png")
                                 .arg(QStringLiteral(PELLOW_SCREENSHOT_DIR), name, QString::fromUtf8(GetParam()));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(PELLOW_SCREENSHOT_DIR)));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_EQ(lowContrastTexts(widget, image), QStringList()) << path.toStdString();
    }
};

} // namespace pellow::test
