#pragma once

namespace pellow {

class LoginItem;
class Preferences;

// Turns launch at login on once, at the first launch.
void configureLaunchAtLoginDefault(Preferences &preferences, LoginItem &loginItem);

} // namespace pellow
