/*
 * Builds the pieces the dialogs share: a dialog parented to the navigator, deleting itself on
 * closing and tracked by it, a wrapping plain-text label, and wrappers that put such a label in a
 * scroll area or a bordered frame. Each wrapper takes its object name from the label's name plus a
 * suffix, so a label named keyError ends up in keyErrorArea or keyErrorFrame.
 */
#include "ui/dialogs/DialogParts.h"

#include "ui/Navigator.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::ui {

QDialog* newTrackedDialog(Navigator* navigator, const QString& name, const QString& title) {
    auto* dialog = new QDialog(navigator);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    return dialog;
}

QLabel* newDialogLabel(const QString& text, const QString& name, const QString& style) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Plain text keeps markup-like characters in the text from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
}

QWidget* scrollingLabel(QLabel* label, int maxHeight) {
    auto* area = new QScrollArea;
    area->setObjectName(label->objectName() + QStringLiteral("Area"));
    // A resizable widget lets the label wrap to the area's width, so only the height scrolls.
    area->setWidgetResizable(true);
    area->setWidget(label);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (maxHeight > 0) {
        area->setMaximumHeight(maxHeight);
    }
    return area;
}

QWidget* framedLabel(QLabel* label, const QString& border) {
    auto* frame = new QFrame;
    frame->setObjectName(label->objectName() + QStringLiteral("Frame"));
    // The #name selector confines the border and rounding to this frame, so the label inside does
    // not draw its own border.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 6px; }")
                             .arg(frame->objectName(), border));
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(label);
    return frame;
}

} // namespace selvarin::ui
