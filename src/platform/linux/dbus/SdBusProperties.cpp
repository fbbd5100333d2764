/*
 * Turns the nested dictionaries of D-Bus property replies into maps of simple values.
 * readManagedObjects() walks the objects, readInterfaces() their interfaces and properties, and
 * readVariant() the single values, all moving one shared read position through the message. Each
 * reader must therefore consume exactly its own element, by reading or skipping it, and a negative
 * errno from any level ends the whole walk. What was stored before the error stays in the map.
 */
#include "platform/linux/dbus/SdBusProperties.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace pellow::sdbus {

namespace {

// T must have the exact C type sd-bus writes for the type code, since the read goes through an
// untyped pointer.
template <typename T>
int readBasic(sd_bus_message *message, char type, const char *contents, Value &value)
{
    T raw{};
    int r = sd_bus_message_enter_container(message, 'v', contents);
    if (r >= 0)
        r = sd_bus_message_read_basic(message, type, &raw);
    if (r >= 0)
        r = sd_bus_message_exit_container(message);
    if (r < 0)
        return r;
    // The text belongs to the message, so it is copied to outlive it.
    if constexpr (std::is_same_v<T, const char *>)
        value = std::string(raw);
    else if constexpr (std::is_same_v<T, int>)
        value = type == 'b' ? Value(raw != 0) : Value(std::int64_t(raw));
    else
        value = static_cast<std::int64_t>(raw);
    return r;
}

// Reads a{<key><entry>} with a text key: read(key) reads or skips each entry's value.
template <typename Read>
int readDictionary(sd_bus_message *message, char key, const char *entry, Read read)
{
    // For key 's' and entry "v" this is "sv": the array is entered with "{sv}", each entry with
    // "sv".
    const std::string element = key + std::string(entry);
    int r = sd_bus_message_enter_container(message, 'a', ("{" + element + "}").c_str());
    if (r < 0)
        return r;
    // Entering returns 0 at the end of the array, which ends the loop normally; a negative result
    // ends it too and is returned below.
    while ((r = sd_bus_message_enter_container(message, 'e', element.c_str())) > 0) {
        const char *name = nullptr;
        if ((r = sd_bus_message_read_basic(message, key, &name)) < 0 || (r = read(name)) < 0 ||
            (r = sd_bus_message_exit_container(message)) < 0)
            return r;
    }
    return r < 0 ? r : sd_bus_message_exit_container(message);
}

} // namespace

int readVariant(sd_bus_message *message, Value &value)
{
    char type = 0;
    const char *contents = nullptr;
    int r = sd_bus_message_peek_type(message, &type, &contents);
    if (r <= 0 || type != 'v')
        return r < 0 ? r : -EINVAL;
    // Cleared first, so a value of a kind that is skipped below reads as nothing.
    value = std::monostate();
    // Containers have longer signatures, such as "as" for a list of strings, and are skipped
    // whole.
    if (!contents || std::strlen(contents) != 1)
        return sd_bus_message_skip(message, "v");
    switch (contents[0]) {
    case 's':
    case 'o':
    case 'g':
        return readBasic<const char *>(message, contents[0], contents, value);
    case 'b':
    case 'i':
        return readBasic<int>(message, contents[0], contents, value);
    case 'y':
        return readBasic<std::uint8_t>(message, 'y', contents, value);
    case 'n':
        return readBasic<std::int16_t>(message, 'n', contents, value);
    case 'q':
        return readBasic<std::uint16_t>(message, 'q', contents, value);
    case 'u':
        return readBasic<std::uint32_t>(message, 'u', contents, value);
    case 'x':
        return readBasic<std::int64_t>(message, 'x', contents, value);
    // Unsigned 64-bit and floating-point values end here, as the signed 64-bit number in Value
    // cannot hold them all exactly.
    default:
        return sd_bus_message_skip(message, "v");
    }
}

int readInterfaces(sd_bus_message *message, Interfaces &interfaces, const Selection &keep)
{
    return readDictionary(message, 's', "a{sv}", [&](const char *interface) {
        const auto wanted = keep.find(std::string_view(interface));
        if (wanted == keep.end())
            return sd_bus_message_skip(message, "a{sv}");
        // The entry is created before any property is read, so a selected interface shows up in
        // the map even when none of its properties are kept.
        Properties &properties = interfaces[interface];
        return readDictionary(message, 's', "v", [&](const char *name) {
            if (!wanted->second.contains(std::string_view(name)))
                return sd_bus_message_skip(message, "v");
            return readVariant(message, properties[name]);
        });
    });
}

int readManagedObjects(sd_bus_message *message, ManagedObjects &objects, const Selection &keep)
{
    // objects[path] adds each object, even one with no selected interface, so a path in the map
    // does not prove that it has one.
    return readDictionary(message, 'o', "a{sa{sv}}",
                          [&](const char *path) { return readInterfaces(message, objects[path], keep); });
}

bool flag(const Properties &properties, const std::string &name)
{
    const auto it = properties.find(name);
    // The kind is checked first because std::get throws on a mismatch.
    return it != properties.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
}

std::string text(const Properties &properties, const std::string &name)
{
    const auto it = properties.find(name);
    return it != properties.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                     : std::string();
}

std::optional<std::int64_t> number(const Value &value)
{
    // A flag does not count as a number: true gives nothing, not 1.
    if (std::holds_alternative<std::int64_t>(value))
        return std::get<std::int64_t>(value);
    return std::nullopt;
}

} // namespace pellow::sdbus
