#pragma once

#include "peer/trust/IdentityKey.h"

#include <QString>

namespace pellow {

// The identity key's file: beside the preference file, readable by this user only.
QString identityKeyPath(const QString &preferencesFile);

struct LoadedIdentityKey {
    IdentityKey key;
    // Made now: there was no usable file (the peer has yet to learn this key).
    bool isNew = false;
};

// Reads the key file; a missing or unreadable one is replaced by a new key,
// written atomically with mode 0600, with a log line. Nothing only when
// libsodium cannot start.
std::optional<LoadedIdentityKey> loadOrCreateIdentityKey(const QString &path);

} // namespace pellow
