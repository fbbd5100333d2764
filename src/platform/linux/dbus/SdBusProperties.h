#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <systemd/sd-bus.h>

namespace pellow::sdbus {

// A property's value as far as it is read: a flag, a number, a text (strings
// and object paths); anything else is kept as nothing.
using Value = std::variant<std::monostate, bool, std::int64_t, std::string>;
using Properties = std::map<std::string, Value>;
// interface name → properties, and object path → interfaces (GetManagedObjects).
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<std::string, Interfaces>;

// The properties to read, by interface; the other interfaces and properties
// are skipped unread, which spares a short-lived process most of the parsing.
using Selection = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// Each reads one value at the message's position; a negative errno when the
// message does not hold one.
int readVariant(sd_bus_message *message, Value &value);
int readInterfaces(sd_bus_message *message, Interfaces &interfaces, const Selection &keep);      // a{sa{sv}}
int readManagedObjects(sd_bus_message *message, ManagedObjects &objects, const Selection &keep); // a{oa{sa{sv}}}

// False, empty or nothing when the property is missing or of another kind.
bool flag(const Properties &properties, const std::string &name);
std::string text(const Properties &properties, const std::string &name);
std::optional<std::int64_t> number(const Value &value);

} // namespace pellow::sdbus
