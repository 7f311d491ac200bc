// The dialogs that tell the user something or ask a question, and the message bar.
#include "ui/dialogs/WidgetPrompts.h"

#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/look/Theme.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

// Builds one widget per block kind: each gets a label from newDialogLabel with its own object name
// and, for most kinds, an extra style sheet. The scrolling kinds are wrapped by scrollingLabel
// with block.maxHeight, and the framed kinds by framedLabel with the colour name of a theme line.
// askDialog adds the result to its layout.
QWidget* makeBlock(const DialogBlock& block) {
    using Kind = DialogBlock::Kind;
    switch (block.kind) {
    case Kind::headline: {
        QLabel* label = newDialogLabel(block.text, QStringLiteral("headline"),
                                       QStringLiteral("font-weight: bold;"));
        // The headline is the only kind centred here. Every other label keeps its default
        // alignment.
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case Kind::text:
        return newDialogLabel(block.text, QStringLiteral("text"));
    // smallScrolling, scrolling and list all use the same wrapper and differ only in object name
    // and font size. A maxHeight of 0 is passed on to scrollingLabel unchanged.
    case Kind::smallScrolling:
        return scrollingLabel(newDialogLabel(block.text, QStringLiteral("smallText"),
                                             QStringLiteral("font-size: 11px;")),
                              block.maxHeight);
    case Kind::scrolling:
        return scrollingLabel(newDialogLabel(block.text, QStringLiteral("scrollingText")),
                              block.maxHeight);
    case Kind::list:
        return scrollingLabel(newDialogLabel(block.text, QStringLiteral("list")), block.maxHeight);
    case Kind::success:
    // success and safeNotice share one case, so both get the object name "success" and the same
    // colour. Tests or style sheets cannot tell them apart by name.
    case Kind::safeNotice:
        return newDialogLabel(block.text, QStringLiteral("success"),
                              QStringLiteral("font-weight: bold; ") +
                                  theme::textColorStyle(theme::successText));
    case Kind::failure:
        return newDialogLabel(block.text, QStringLiteral("failure"),
                              QStringLiteral("font-weight: bold; ") +
                                  theme::textColorStyle(theme::dangerText));
    case Kind::notice:
        return newDialogLabel(block.text, QStringLiteral("notice"),
                              QStringLiteral("font-weight: bold; ") +
                                  theme::textColorStyle(theme::accentText));
    case Kind::framedWarning:
        return framedLabel(newDialogLabel(block.text, QStringLiteral("warning"),
                                          theme::textColorStyle(theme::dangerText)),
                           theme::dangerLine.name());
    case Kind::framedNote:
        return framedLabel(newDialogLabel(block.text, QStringLiteral("note")),
                           theme::noteLine.name());
    }
    // Reached only when block.kind holds a value outside the enumerators, since every listed case
    // returns. Such a block falls back to a plain text label.
    return newDialogLabel(block.text, QStringLiteral("text"));
}

} // namespace

// With no navigator (never given, or already destroyed so the QPointer is null), this answers
// false without showing anything.
QCoro::Task<bool> WidgetPrompts::askYesNo(QString title, QString text, QString yes, QString no) {
    if (!m_navigator) {
        co_return false;
    }
    QDialog* dialog = newTrackedDialog(m_navigator, QStringLiteral("yesNoDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    layout->addWidget(message);
    // "no" goes in the reject slot and "yes" in the accept slot. With
    // EnterKey::pressesFocusedButton, Enter presses whichever button has focus rather than always
    // accepting.
    const DialogButtons buttons =
        addDialogButtons(dialog, layout, {no, QStringLiteral("noButton")},
                         {yes, QStringLiteral("yesButton")}, EnterKey::pressesFocusedButton);
    QObject::connect(buttons.accept, &QPushButton::clicked, dialog, &QDialog::accept);
    // A press outside the dialog rejects it, so the awaited answer becomes false, as for "no".
    rejectOnOutsideClick(dialog, m_navigator);
    // Only QDialog::Accepted gives true. Rejection by button or by outside click gives false.
    co_return co_await openAndAwait(dialog) == QDialog::Accepted;
}

// Returns at once with no navigator. Otherwise it awaits until the box is closed.
QCoro::Task<void> WidgetPrompts::showInformation(QString title, QString text) {
    if (!m_navigator) {
        co_return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_navigator);
    box->setObjectName(QStringLiteral("informationDialog"));
    // The box deletes itself once closed, so nothing here keeps or frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(box);
    co_await openAndAwait(box);
}

// Returns false without a navigator, the same answer as a rejected dialog.
QCoro::Task<bool> WidgetPrompts::askDialog(DialogContent content) {
    if (!m_navigator) {
        co_return false;
    }
    QDialog* dialog = newTrackedDialog(m_navigator, content.objectName, content.title);
    auto* layout = new QVBoxLayout(dialog);
    // Blocks are laid out top to bottom in the order of content.blocks, above the buttons.
    for (const DialogBlock& block : content.blocks) {
        layout->addWidget(makeBlock(block));
    }
    const DialogButtons buttons =
        addDialogButtons(dialog, layout, {content.rejectText, QStringLiteral("noButton")},
                         {content.acceptText, QStringLiteral("yesButton")});
    // addDialogButtons can hand back no accept button. The check keeps connect from getting a null
    // sender.
    if (buttons.accept) {
        QObject::connect(buttons.accept, &QPushButton::clicked, dialog, &QDialog::accept);
    }
    // Off only when the content asks for it. Then only a button can close the dialog.
    if (content.closesOnOutsideClick) {
        rejectOnOutsideClick(dialog, m_navigator);
    }
    co_return co_await openAndAwait(dialog) == QDialog::Accepted;
}

// Without a message bar (absent or destroyed) the text is dropped silently.
void WidgetPrompts::showMessage(QString text) {
    if (m_messageBar) {
        m_messageBar->showMessage(text);
    }
}

// Like showMessage, but passes the tone and duration through. Nothing is shown without a message
// bar.
void WidgetPrompts::showToneMessage(QString text, MessageTone tone, int durationMs) {
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone, durationMs);
    }
}

} // namespace selvarin::ui
