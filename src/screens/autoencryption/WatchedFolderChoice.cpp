/*
 * Chains the two prompts for adding a watched folder, the folder picker and then the key dialog,
 * and yields both values only when each prompt completes. page is held in a QPointer and checked
 * after each await, so nothing is returned to a page destroyed while a prompt was open.
 */
#include "screens/autoencryption/WatchedFolderChoice.h"

#include "screens/autoencryption/FolderKeyDialog.h"

#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"

#include <QPointer>

namespace selvarin::screens {

QCoro::Task<std::optional<WatchedFolderChoice>>
WatchedFolderChoice::ask(QObject* page, ui::UserPrompts& prompts, ui::Navigator* navigator) {
    const QPointer<QObject> self(page);
    // The navigator is held weakly as well; if it is gone when the key is asked for, the pointer
    // converts to null and FolderKeyDialog::ask returns nullopt.
    const QPointer<ui::Navigator> keyParent = navigator;
    QCoro::Task<QString> pick = prompts.pickFolder(QStringLiteral("Select folder to auto-encrypt"));
    QString folder = co_await std::move(pick);
    // Empty folder text counts as a cancelled pick.
    if (!self || folder.isEmpty()) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askKey = FolderKeyDialog::ask(keyParent, folder);
    std::optional<QString> key = co_await std::move(askKey);
    if (!self || !key) {
        co_return std::nullopt;
    }
    co_return WatchedFolderChoice{std::move(folder), std::move(*key)};
}

} // namespace selvarin::screens
