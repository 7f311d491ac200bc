#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QString>

class QLabel;

namespace selvarin::ui {

class Navigator;

// Only the flow closes it: neither Escape nor the window's close button does.
class FixedDialog final : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// A dialog over the navigator's pages that deletes itself on closing and that the navigator
// knows about, so that a logout closes it.
[[nodiscard]] QDialog* newTrackedDialog(Navigator* navigator, const QString& name,
                                        const QString& title);

// A wrapping plain-text label; style is an optional style sheet.
[[nodiscard]] QLabel* newDialogLabel(const QString& text, const QString& name,
                                     const QString& style = {});

// The label in a scrolling area no higher than maxHeight (0: no limit).
[[nodiscard]] QWidget* scrollingLabel(QLabel* label, int maxHeight);

// The label in a rounded frame of the border colour.
[[nodiscard]] QWidget* framedLabel(QLabel* label, const QString& border);

} // namespace selvarin::ui
