#pragma once

#include <QPainterPath>
#include <QString>
#include <QStringView>

#include <optional>

namespace pellow::ui {

// The outline that an SVG path's data ("d") describes: every command of it,
// absolute and relative, repeated without its letter, arcs as cubic curves.
// None if the data is malformed; error then says where.
std::optional<QPainterPath> parsePathData(QStringView data, QString *error);

} // namespace pellow::ui
