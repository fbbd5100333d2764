/*
 * Answers the pairing callbacks of bluetoothd for a process where nobody can type or read a code.
 * Each D-Bus method in the table leads through dispatch() to answer(), which checks the sender and
 * then acknowledges, confirms or refuses. A pairing needs exportOn() first and then expect() with
 * the device's path, because confirmations are rejected while no device is expected. A wish for a
 * PIN code or passkey is kept in refused_, so that the code running the pairing can tell why it
 * failed.
 */
#include "platform/linux/bluez/SdBusPairingAgent.h"

#include "platform/linux/bluez/BluezErrorCodes.h"
#include "platform/linux/bluez/BluezNames.h"

namespace pellow::bluez {

// Unprivileged: sd-bus would otherwise ask the bus for each caller's
// credentials; the caller is checked by its unique name instead.
const sd_bus_vtable SdBusPairingAgent::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Release", "", "", dispatch<Request::acknowledge>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestPinCode", "o", "s", dispatch<Request::pinCode>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DisplayPinCode", "os", "", dispatch<Request::pinCode>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestPasskey", "o", "u", dispatch<Request::passkey>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DisplayPasskey", "ouq", "", dispatch<Request::displayPasskey>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestConfirmation", "ou", "", dispatch<Request::confirm>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RequestAuthorization", "o", "", dispatch<Request::confirm>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AuthorizeService", "os", "", dispatch<Request::confirm>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Cancel", "", "", dispatch<Request::acknowledge>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

SdBusPairingAgent::SdBusPairingAgent(std::string bluezOwner) : bluezOwner_(std::move(bluezOwner)) {}

bool SdBusPairingAgent::exportOn(sd_bus *bus)
{
    sd_bus_slot *slot = nullptr;
    if (!bus || sd_bus_add_object_vtable(bus, &slot, kPath, kAgentInterface, kVtable, this) < 0)
        return false;
    // Holding the slot keeps the object on the bus. The bus also holds this agent's address as
    // userdata, so the agent must stay at one address while exported.
    object_.reset(slot);
    return true;
}

void SdBusPairingAgent::expect(const std::string &devicePath)
{
    expected_ = devicePath;
    // A refusal left from an earlier pairing would otherwise be reported for this one.
    refused_ = ClassicBluetooth::RefusedInput::none;
}

// The request kind is a template argument, so each table entry has its own callback and the
// userdata pointer is left for the agent.
template <SdBusPairingAgent::Request request>
int SdBusPairingAgent::dispatch(sd_bus_message *message, void *agent, sd_bus_error *)
{
    return static_cast<SdBusPairingAgent *>(agent)->answer(message, request);
}

bool SdBusPairingAgent::isExpectedDevice(sd_bus_message *message) const
{
    const char *device = nullptr;
    // The path comes first in the signatures of all the confirm methods ("o", "ou", "os"), so one
    // read serves them and later arguments stay unread.
    return !expected_.empty() && sd_bus_message_read_basic(message, 'o', &device) > 0 && device == expected_;
}

int SdBusPairingAgent::answer(sd_bus_message *message, Request request)
{
    auto reject = [&](const char *why) { return sd_bus_reply_method_errorf(message, error::rejected, "%s", why); };

    // Anyone on the bus can call an exported object; only bluetoothd may pair through us.
    const char *sender = sd_bus_message_get_sender(message);
    if (!sender || sender != bluezOwner_)
        return reject("Not the Bluetooth daemon");
    switch (request) {
    case Request::acknowledge:
        return sd_bus_reply_method_return(message, "");
    case Request::confirm:
        return isExpectedDevice(message) ? sd_bus_reply_method_return(message, "")
                                         : reject("Not the device being paired");
    case Request::pinCode:
        // DisplayPinCode ends here too: a code that could only be shown counts as a refused PIN
        // code.
        refused_ = ClassicBluetooth::RefusedInput::pinCode;
        return reject("No PIN code can be entered");
    case Request::passkey:
        refused_ = ClassicBluetooth::RefusedInput::passkey;
        return reject("No passkey can be entered");
    case Request::displayPasskey:
        // Nobody sees the passkey, so the pairing cannot complete.
        refused_ = ClassicBluetooth::RefusedInput::passkey;
        return sd_bus_reply_method_return(message, "");
    }
    return reject("Unknown request");
}

} // namespace pellow::bluez
