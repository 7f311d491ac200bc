#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;
class QThreadPool;

namespace selvarin::services {
class HiddenFilesService;
}

namespace selvarin::ui {
class UserPrompts;
}

namespace selvarin::screens {

// The hidden files page's hiding of picked files and of a folder tree: the moves, made by the
// hidden files service as one batch, under a progress dialog that counts them. Once page is gone
// (a logout) no new move starts unseen and the dialog is no longer updated.
namespace fileHiding {

struct Count {
    int hidden = 0;
    int failed = 0;
};

// Hides files under "Hiding files..."; the dialog is closed when the batch ends or throws.
[[nodiscard]] QCoro::Task<Count> hideFiles(QObject* page, services::HiddenFilesService& service,
                                           ui::UserPrompts& prompts, QStringList files);

// Whether folder is a folder, checked on worker.
[[nodiscard]] QCoro::Task<bool> isFolder(QThreadPool* worker, QString folder);

struct FolderCount {
    qsizetype found = 0;
    Count count;
};

// Hides every file of the tree under folder (but the private store's own) under "Hiding files in
// folder...", which names each file as it goes. nullopt when the page went before the first move.
[[nodiscard]] QCoro::Task<std::optional<FolderCount>>
hideFolderTree(QObject* page, services::HiddenFilesService& service, ui::UserPrompts& prompts,
               QThreadPool* worker, QString folder);

} // namespace fileHiding

} // namespace selvarin::screens
