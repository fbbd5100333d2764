// The anchor of the UI benchmark: a bare Qt Widgets tray program with a popup
// of a few labels and buttons, shown once, and two idle timers of 3 and 15
// seconds, Pellow's own (status icon, peer health).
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
    QTimer::singleShot(1000, &popup, &QWidget::close);

    int ticks = 0;
    QTimer icon;
    icon.setTimerType(Qt::PreciseTimer);
    QObject::connect(&icon, &QTimer::timeout, [&ticks] { ++ticks; });
    icon.start(3000);
    QTimer health;
    health.setTimerType(Qt::PreciseTimer);
    QObject::connect(&health, &QTimer::timeout, [&ticks] { ++ticks; });
    health.start(15000);
    return app.exec();
}
