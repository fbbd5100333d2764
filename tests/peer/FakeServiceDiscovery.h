/*
 * Stands in for real service discovery without touching a network: what the code under test asks
 * for is kept in public fields, and resolveAgain() answers from a list that the test fills.
 */
#pragma once

#include "platform/ServiceDiscovery.h"

#include <QList>

namespace pellow::test {

// Records the calls; tests emit its signals to play the network.
class FakeServiceDiscovery : public ServiceDiscovery {
public:
    struct Publication {
        QString name;
        quint16 port = 0;
        QMap<QString, QByteArray> txt;
    };
    void publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt) override
    {
        publications.append({name, port, txt});
        isPublished = true;
    }
    void unpublish() override { isPublished = false; }
    void startBrowsing() override { isBrowsing = true; }
    void stopBrowsing() override { isBrowsing = false; }
    // The name is recorded even when the answer is false, so a refused request still shows.
    bool resolveAgain(const QString &name) override
    {
        resolvedAgain.append(name);
        return browsed.contains(name);
    }

    QList<Publication> publications;
    QStringList resolvedAgain;
    // What resolveAgain() knows.
    QStringList browsed;
    bool isPublished = false;
    bool isBrowsing = false;
};

} // namespace pellow::test
