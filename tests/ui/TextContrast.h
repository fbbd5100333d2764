#pragma once

#include <QImage>
#include <QStringList>

class QWidget;

namespace pellow::test {

// Measures every text a window shows in its picture (as grabbed): for each
// enabled label and button with text, the background is the commonest colour
// of the text's box and the ink the pixel that stands out from it most. Says
// which texts stand out less than body and small text must (4.5:1), with
// their ratio; disabled controls are exempt, and so are the push buttons of
// dialogs, which the desktop's style draws.
QStringList lowContrastTexts(const QWidget &window, const QImage &picture);

} // namespace pellow::test
