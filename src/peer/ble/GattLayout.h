#pragma once

#include <QUuid>

namespace pellow::gatt {

// The one primary service of the peer link and its two characteristics:
// requests are written to the command characteristic, replies come back as
// notifications of the response characteristic.
inline const QUuid serviceUuid{QStringLiteral("71A4AEAE-8DA2-40E2-BD42-4AC29DA0B089")};
inline const QUuid commandUuid{QStringLiteral("45840C37-6A70-44AF-B52D-861F40F56417")};
inline const QUuid responseUuid{QStringLiteral("48AF94A4-F3B1-4C57-A4BA-08A8C4AFC51F")};
// Readable: this computer's public key, its 32 raw bytes. A central that does
// not know it passes it over.
inline const QUuid publicKeyUuid{QStringLiteral("95C1D9D5-ABE6-428A-A037-47B33EAC4AC3")};

// The longest attribute value ATT carries; a longer written or notified value
// comes from something that is not a peer, and is refused unread.
inline constexpr qsizetype maxValueSize = 512;

} // namespace pellow::gatt
