#pragma once

#include "platform/GlobalHotkey.h"

#include <QList>

namespace pellow::test {

// Records what the controller asks; the test answers the registrations.
class FakeGlobalHotkey final : public GlobalHotkey {
public:
    void registerHotKey(Completion completion) override
    {
        ++registrations;
        pending.append(std::move(completion));
    }
    void unregisterHotKey() override
    {
        ++unregistrations;
        pending.clear();
    }
    // Answers the oldest registration still waiting.
    void answer(HotkeyStatus status)
    {
        if (!pending.isEmpty())
            pending.takeFirst()(status);
    }
    void press() { Q_EMIT activated(); }

    int registrations = 0;
    int unregistrations = 0;
    QList<Completion> pending;
};

} // namespace pellow::test
