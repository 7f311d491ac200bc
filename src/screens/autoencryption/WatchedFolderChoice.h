#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QObject;

namespace selvarin::ui {
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::screens {

// A folder to watch and its key, as the user chose them on the auto-encryption page.
struct WatchedFolderChoice {
    QString folder;
    QString key;

    // The folder picker, then the key dialog for the folder picked; nullopt when either is
    // cancelled or page has gone.
    [[nodiscard]] static QCoro::Task<std::optional<WatchedFolderChoice>>
    ask(QObject* page, ui::UserPrompts& prompts, ui::Navigator* navigator);
};

} // namespace selvarin::screens
