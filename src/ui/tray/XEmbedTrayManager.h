#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

namespace pellow::ui {

// The XEmbed system tray of an X11 screen: whether a tray manager owns the
// screen's "_NET_SYSTEM_TRAY_S<n>" selection, and the "MANAGER" message on the
// root window with which a new one announces itself.
class XEmbedTrayManager final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Only on the xcb platform.
    explicit XEmbedTrayManager(QObject *parent = nullptr);
    ~XEmbedTrayManager() override;

    bool isPresent() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void appeared();

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t selection_ = 0;
    std::uint32_t manager_ = 0;
};

} // namespace pellow::ui
