#pragma once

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
    // A masked field; nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>> askKey(QString title, QString label) = 0;
    // Empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QString title, QString filter) = 0;
    virtual QCoro::Task<QString> pickFolder(QString title) = 0;
    virtual QCoro::Task<void> showInformation(QString title, QString text) = 0;
    virtual void showMessage(QString text) = 0;

    // A progress display the user cannot dismiss; the flow closes it.
    virtual void showProgress(QString title, QString text, double fraction) = 0;
    virtual void closeProgress() = 0;

    // A masked field with its own text above; accepting it empty is refused on the spot ("Key
    // cannot be empty") and the dialog stays. nullopt when cancelled.
    virtual QCoro::Task<std::optional<QString>>
    askRequiredKey(QString title, QString text, QString label, QString acceptButton) = 0;
    // One existing file; empty when cancelled.
    virtual QCoro::Task<QString> pickFile(QString title, QString filter) = 0;
    // Where to save, with a suggested file name; empty when cancelled.
    virtual QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) = 0;
    // A message-bar text on a background of its own (green for success, red for failure).
    virtual void showColoredMessage(QString text, QColor background) = 0;
};

} // namespace selvarin::ui
