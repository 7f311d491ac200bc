// The file and folder choosers.
#include "ui/dialogs/WidgetPrompts.h"

#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"

#include <QFileDialog>

#include <utility>

namespace selvarin::ui {

namespace {

// Each picker is a child of the navigator, deletes itself once closed and is tracked so a logout
// closes it; its start directory is left empty.
QFileDialog* newFileDialog(Navigator* navigator, const QString& name, const QString& title,
                           QFileDialog::FileMode mode, const QString& filter = {}) {
    auto* dialog = new QFileDialog(navigator, title, QString(), filter);
    dialog->setObjectName(name);
    dialog->setFileMode(mode);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    return dialog;
}

// The one path chosen in a file dialog; empty when cancelled. Callers name the task before
// awaiting it: g++ 12 mishandles a task awaited as a temporary.
QCoro::Task<QString> chosenPath(QFileDialog* dialog) {
    // Stays empty when the dialog is cancelled or destroyed first, since fileSelected is emitted
    // only when a path is accepted.
    QString path;
    // The dialog is the context, so the connection ends with it; the await below returns only
    // after the dialog has finished or been destroyed, so path is never written after this frame
    // moves on.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&path](const QString& selected) { path = selected; });
    co_await openAndAwait(dialog);
    co_return path;
}

} // namespace

// Gives an empty list both without a navigator and on cancellation; filesSelected fills it only
// when the choice is accepted.
QCoro::Task<QStringList> WidgetPrompts::pickFiles(QString title, QString filter) {
    if (!m_navigator) {
        co_return QStringList{};
    }
    QFileDialog* dialog = newFileDialog(m_navigator, QStringLiteral("filePicker"), title,
                                        QFileDialog::ExistingFiles, filter);
    QStringList files;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [&files](const QStringList& selected) { files = selected; });
    co_await openAndAwait(dialog);
    co_return files;
}

QCoro::Task<QString> WidgetPrompts::pickFolder(QString title) {
    if (!m_navigator) {
        co_return QString{};
    }
    QFileDialog* dialog =
        newFileDialog(m_navigator, QStringLiteral("folderPicker"), title, QFileDialog::Directory);
    // Only folders are listed, so only a folder can be chosen.
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QCoro::Task<QString> choosing = chosenPath(dialog);
    co_return co_await std::move(choosing);
}

QCoro::Task<QString> WidgetPrompts::pickFile(QString title, QString filter) {
    if (!m_navigator) {
        co_return QString{};
    }
    // The dialog is built inline and handed straight to chosenPath, which connects and opens it.
    QCoro::Task<QString> choosing = chosenPath(newFileDialog(
        m_navigator, QStringLiteral("singleFilePicker"), title, QFileDialog::ExistingFile, filter));
    co_return co_await std::move(choosing);
}

QCoro::Task<QString> WidgetPrompts::pickSaveFile(QString title, QString suggestedName) {
    if (!m_navigator) {
        co_return QString{};
    }
    QFileDialog* dialog =
        newFileDialog(m_navigator, QStringLiteral("saveFilePicker"), title, QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Preselects the suggested name in the name field; the user may change it before saving.
    dialog->selectFile(suggestedName);
    QCoro::Task<QString> choosing = chosenPath(dialog);
    co_return co_await std::move(choosing);
}

} // namespace selvarin::ui
