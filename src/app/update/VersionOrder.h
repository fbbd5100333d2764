#pragma once

#include <QStringView>

namespace pellow {

// Orders release versions as people read them: numbers numerically
// ("1.10" after "1.9"), missing numbers as zero ("1.0" equals "1.0.0"), and
// a part in letters after the common numbers marks a pre-release ("1.0b2"
// before "1.0"). Returns <0, 0 or >0 as a is older than, equal to or newer than b.
int compareVersions(QStringView a, QStringView b);

} // namespace pellow
