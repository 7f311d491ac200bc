#pragma once

#include "ui/MessageBar.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace selvarin::ui {

// One piece of a dialog's content; the widget implementation gives each kind its look.
struct DialogBlock {
    enum class Kind {
        headline,       // bold, centred
        text,           // plain
        smallScrolling, // small type in a scrolling area
        scrolling,      // a scrolling area
        list,           // lines in a scrolling area no higher than maxHeight
        success,        // bold green
        failure,        // bold red
        notice,         // bold blue
        safeNotice,     // bold green
        framedWarning,  // in a red frame
        framedNote,     // in a neutral frame
    };
    Kind kind = Kind::text;
    QString text;
    int maxHeight = 0;
};

// A modal dialog of blocks with one or two buttons. With rejectText empty there is a single
// button, and the answer does not matter to the flow.
struct DialogContent {
    QString title;
    std::vector<DialogBlock> blocks;
    QString acceptText;
    QString rejectText;
    bool closesOnOutsideClick = true; // a click outside counts as the reject answer
    QString objectName = QStringLiteral("contentDialog");
};

// Colours of the transient message bar.

// Decides about a new key typed twice: an empty text accepts it, any other text is shown as a
// transient message while the dialog stays open.
using KeyPairCheck = std::function<QString(const QString& key, const QString& confirmation)>;

// What a checked key dialog shows beside its field.
struct CheckedKeyRequest {
    QString title;
    QString text;      // above the field
    QString noteTitle; // a framed note when not empty
    QString noteText;
    QString attemptsWarning; // a framed warning when not empty
    QString fieldLabel;
};

// The answer to one typed key. A locked answer makes the dialog take no further key and close
// itself (as cancelled) closeAfterMs later.
struct KeyCheckOutcome {
    bool accepted = false;
    QString error;           // shown under the field in red; empty for none
    QString attemptsWarning; // replaces the framed warning; empty hides it
    std::optional<int> closeAfterMs;
};
using KeyCheck = std::function<QCoro::Task<KeyCheckOutcome>(QString key)>;

// The state of a file batch, as the progress dialog shows it.
struct FileProgressView {
    QString counter;  // "File 2 of 5"
    QString fileName; // one line, cut with an ellipsis
    QString percent;  // "40.0%"
    double fraction = 0.0;
    bool cancelling = false; // "Cancel" was pressed; the jobs are stopping
    // Asks the running jobs to stop; the dialog's "Cancel" calls it.
    std::function<void()> cancel = nullptr;
};

} // namespace selvarin::ui
