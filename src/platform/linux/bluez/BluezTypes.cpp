#include "BluezTypes.h"

#include <QDBusMetaType>

namespace pellow::bluez {

void registerTypes()
{
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ManagedObjects>();
}

} // namespace pellow::bluez
