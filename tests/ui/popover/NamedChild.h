#pragma once

#include <QWidget>

#include <gtest/gtest.h>

namespace pellow::test {

// The descendant of root with this object name; a test failure when there is none.
template <typename T = QWidget>
T *namedChild(const QWidget &root, const char *name)
{
    T *found = root.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace pellow::test
