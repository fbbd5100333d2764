/*
 * Builds a modal dialog of fixed size with a heading, a wrapped informative text, a scrollable
 * notice view and one button. makeNoticeView() prepares the scroll area, and the constructor
 * stacks the parts and keeps pointers to the two that the accessors read. Both are children of the
 * dialog, so the pointers are good for as long as it lives.
 */
#include "ui/about/AcknowledgementsDialog.h"

#include "ui/style/Typography.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr QSize kNoticeArea(460, 260);
constexpr int kNoticeInset = 10;

QPlainTextEdit *makeNoticeView(const QString &notices, QWidget *parent)
{
    auto *view = new QPlainTextEdit(notices, parent);
    view->setReadOnly(true);
    // Has to follow setReadOnly(), which resets these flags to selection by mouse only.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFixedSize(kNoticeArea);
    // A bar that is always there keeps the wrap width the same for short and long notices. Lines
    // wrap at that width, so no horizontal bar is needed.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // No background of its own: the text sits on the window's colour.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    view->viewport()->setAutoFillBackground(false);
    view->document()->setDocumentMargin(kNoticeInset);
    setTextStyle(view, TextStyle::caption);
    return view;
}

} // namespace

AcknowledgementsDialog::AcknowledgementsDialog(const QString &informativeText, const QString &notices, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Acknowledgements"));
    setModal(true);

    auto *message = new QLabel(QStringLiteral("Acknowledgements"), this);
    setTextStyle(message, TextStyle::headline);
    informative_ = new QLabel(informativeText, this);
    informative_->setWordWrap(true);
    setTextStyle(informative_, TextStyle::caption);
    notices_ = makeNoticeView(notices, this);

    auto *buttons = new QDialogButtonBox(this);
    // The accept role makes the box emit accepted(), which closes the dialog; as the default
    // button it also answers to Enter.
    QPushButton *done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(message);
    layout->addWidget(informative_);
    layout->addSpacing(4);
    layout->addWidget(notices_);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // Holds the dialog at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AcknowledgementsDialog::informativeText() const
{
    return informative_->text();
}

} // namespace pellow::ui
