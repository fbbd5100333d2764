/*
 * Checks mergePairedDevices(), which joins a scan with the store's devices, settles their names
 * and flags and sorts the result. A row gives both lists and the selected addresses, and the
 * outcome is compared as plain text.
 */
#include "ui/setup/MergePairedDevices.h"

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;

namespace {

// Puts name, connected flag and order into one list, so a single comparison covers all three.
// Addresses don't appear in it.
QStringList names(const QList<BluetoothPeripheral> &devices)
{
    QStringList shown;
    for (const BluetoothPeripheral &device : devices)
        shown.append(device.name + (device.isConnected ? QStringLiteral(" (on)") : QString()));
    return shown;
}

} // namespace

TEST(MergePairedDevices, foldsTheStoreIntoTheScanAndSorts)
{
    struct Case {
        const char *name;
        QList<BluetoothPeripheral> scanned;
        QList<BluetoothPeripheral> managed;
        QSet<QString> selected;
        QStringList expected;
    };
    // In the second row Gamma leads because it is selected, though it is not connected; Beta and
    // Delta follow as connected, and Alpha comes last. In the third row "Trackpad" stays, since
    // the store's "Old Name" only steps in when the scan has no real name. A selected address
    // found in neither list adds nothing, as the last row shows.
    const Case cases[] = {
        {"digits compare as numbers, letter case aside",
         {{"A1", "Mouse 10", false}, {"A2", "mouse 2", false}, {"A3", "Mouse 1", false}, {"A4", "Keyboard", false}},
         {},
         {},
         {"Keyboard", "Mouse 1", "mouse 2", "Mouse 10"}},
        {"selected, then connected, then by name",
         {{"A1", "Alpha", false}, {"A2", "Beta", true}, {"A3", "Gamma", false}, {"A4", "Delta", true}},
         {},
         {"A3"},
         {"Gamma", "Beta (on)", "Delta (on)", "Alpha"}},
        {"the store's name where the scan has only the address or Unknown Device",
         {{"A1", "A1", false}, {"A2", "Unknown Device", false}, {"A3", "Trackpad", false}},
         {{"A1", "Magic Keyboard", false}, {"A2", "Magic Mouse", false}, {"A3", "Old Name", false}},
         {},
         {"Magic Keyboard", "Magic Mouse", "Trackpad"}},
        {"connected when either says so",
         {{"A1", "Keyboard", false}, {"A2", "Mouse", true}},
         {{"A1", "Keyboard", true}, {"A2", "Mouse", false}},
         {},
         {"Keyboard (on)", "Mouse (on)"}},
        {"managed devices the scan missed are kept as the store has them",
         {{"A2", "Trackpad", false}},
         {{"A9", "A9", false}},
         {"A9"},
         {"A9", "Trackpad"}},
        {"a later scanned device with the same address wins",
         {{"A1", "First", false}, {"A1", "Second", true}},
         {},
         {},
         {"Second (on)"}},
        {"nothing scanned and nothing managed", {}, {}, {"A1"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(mergePairedDevices(c.scanned, c.managed, c.selected)), c.expected);
    }
}
