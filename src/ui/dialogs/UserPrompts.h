#pragma once

#include "ui/dialogs/PromptContent.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace selvarin::ui {

// Everything a flow asks of the user or tells the user, and nothing more. The widget
// implementation builds the real dialogs; tests give flows a scripted implementation with
// pre-set answers and check what was asked and shown.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // A click outside the dialog counts as no.
    virtual QCoro::Task<bool> askYesNo(QString title, QString text, QString yes, QString no) = 0;
    // Empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString title, QString filter) = 0;
    virtual QCoro::Task<QString> pickFolder(QString title) = 0;
    virtual QCoro::Task<void> showInformation(QString title, QString text) = 0;
    virtual void showMessage(QString text) = 0;

    // A progress display the user cannot dismiss; the flow closes it. A fraction below 0 means
    // the work has no measure yet: a busy indicator.
    virtual void showProgress(QString title, QString text, double fraction) = 0;
    virtual void closeProgress() = 0;

    // A dialog of text blocks; true for the accept button. Awaiting is optional: a flow that
    // does not wait for it may drop the task.
    virtual QCoro::Task<bool> askDialog(DialogContent content) = 0;
    // A message-bar text in the colour of its tone.
    virtual void showToneMessage(QString text, MessageTone tone,
                                 int durationMs = MessageBar::defaultDurationMs) = 0;
    // Two masked fields, "Cancel" and "Confirm"; Enter does not confirm. Confirm closes the
    // dialog only when check accepts; nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>>
    askNewKey(QString title, QString keyLabel, QString confirmLabel, KeyPairCheck check) = 0;
    // One masked field whose key is checked (asynchronously) before the dialog closes with it;
    // "Cancel" and "Confirm", Enter confirms, a click outside does nothing. Returns only after a
    // check in progress has ended; nullopt when cancelled or locked out.
    virtual QCoro::Task<std::optional<QString>> askCheckedKey(CheckedKeyRequest request,
                                                              KeyCheck check) = 0;
    // The file batch progress dialog (no buttons, cannot be closed by the user); closeProgress
    // closes it.
    virtual void showFileProgress(QString title, FileProgressView view) = 0;
    // A modal with a spinning indicator that the user cannot close.
    virtual void showBusy(QString text, QString detail) = 0;
    virtual void closeBusy() = 0;
    // A masked field with its own text above; accepting it empty is refused on the spot ("Key
    // cannot be empty") and the dialog stays. nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>>
    askRequiredKey(QString title, QString text, QString label, QString acceptButton) = 0;
    // One existing file; empty when cancelled.
    virtual QCoro::Task<QString> pickFile(QString title, QString filter) = 0;
    // Where to save, with a suggested file name; empty when cancelled.
    virtual QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) = 0;
};

} // namespace selvarin::ui
