/*
 * Declares the widget-based UserPrompts, which builds Qt dialogs over a Navigator and posts texts
 * to a MessageBar. Both are held as QPointer, so members can test whether they still exist and
 * quietly do nothing, or answer false, once either is gone. The asking members are coroutines that
 * open a dialog and resume on its result. Progress, file progress and busy dialogs persist in
 * their own fields, so repeated calls update one dialog until a close member or the destructor
 * removes it.
 */
#pragma once

#include "ui/dialogs/UserPrompts.h"

#include <QPointer>

class QDialog;

namespace selvarin::ui {

class MessageBar;
class Navigator;

// The real dialogs, opened over the navigator's pages and known to it, so that a logout closes
// them all.
class WidgetPrompts final : public UserPrompts {
public:
    WidgetPrompts(Navigator* navigator, MessageBar* messageBar);
    ~WidgetPrompts() override;

    QCoro::Task<bool> askYesNo(QString title, QString text, QString yes, QString no) override;
    QCoro::Task<QStringList> pickFiles(QString title, QString filter) override;
    QCoro::Task<QString> pickFolder(QString title) override;
    QCoro::Task<void> showInformation(QString title, QString text) override;
    void showMessage(QString text) override;
    void showProgress(QString title, QString text, double fraction) override;
    void closeProgress() override;
    QCoro::Task<std::optional<QString>> askRequiredKey(QString title, QString text, QString label,
                                                       QString acceptButton) override;
    QCoro::Task<QString> pickFile(QString title, QString filter) override;
    QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) override;

    QCoro::Task<bool> askDialog(DialogContent content) override;
    void showToneMessage(QString text, MessageTone tone, int durationMs) override;
    QCoro::Task<std::optional<QString>>
    askNewKey(QString title, QString keyLabel, QString confirmLabel, KeyPairCheck check) override;
    QCoro::Task<std::optional<QString>> askCheckedKey(CheckedKeyRequest request,
                                                      KeyCheck check) override;
    void showFileProgress(QString title, FileProgressView view) override;
    void showBusy(QString text, QString detail) override;
    void closeBusy() override;

private:
    QPointer<Navigator> m_navigator;
    QPointer<MessageBar> m_messageBar;
    // Null when no such dialog is open: closing resets the field, and QPointer also turns null if
    // the dialog is deleted elsewhere.
    QPointer<QDialog> m_progress;
    QPointer<QDialog> m_fileProgress;
    QPointer<QDialog> m_busy;
};

} // namespace selvarin::ui
