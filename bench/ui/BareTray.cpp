// The anchor of the UI benchmark: a plain Qt Widgets tray program with a popup
// of a few labels and buttons, shown once, and no timers: what any Qt tray
// program costs before it does anything.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap dot(22, 22);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.drawEllipse(4, 4, 14, 14);
    }
    QSystemTrayIcon tray{QIcon(dot)};
    tray.setToolTip(QStringLiteral("Bare"));
    tray.show();

    QWidget popup(nullptr, Qt::Popup);
    popup.setFixedWidth(300);
    auto *layout = new QVBoxLayout(&popup);
    layout->addWidget(new QLabel(QStringLiteral("Title")));
    layout->addWidget(new QLabel(QStringLiteral("Subtitle")));
    layout->addWidget(new QPushButton(QStringLiteral("Action")));
    layout->addWidget(new QPushButton(QStringLiteral("Quit")));
    popup.show();
    // Closed once, a second after start; nothing fires after that.
    QTimer::singleShot(1000, &popup, &QWidget::close);
    return app.exec();
}
