#include "ui/widgets/TextOutline.h"

#include <QFontMetricsF>
#include <QThread>

#include <memory>

namespace pellow::ui {

TextOutline outlineText(const QFont &font, const QString &text)
{
    // A private copy: a font shared with the caller would keep what the
    // thread loaded for it.
    const QString description = font.toString();
    TextOutline outline;
    std::unique_ptr<QThread> shaper(QThread::create([&] {
        QFont local;
        local.fromString(description);
        const QFontMetricsF metrics(local);
        outline.path.addText(0, metrics.ascent(), local, text);
        outline.size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
    }));
    shaper->start();
    shaper->wait();
    return outline;
}

} // namespace pellow::ui
