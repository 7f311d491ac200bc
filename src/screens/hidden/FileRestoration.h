#pragma once

#include "services/hidden/HiddenFilesService.h"
#include "ui/dialogs/PromptContent.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;

namespace selvarin::ui {
class UserPrompts;
}

namespace selvarin::screens {

// The hidden files page's restoring of hidden files to where they came from: one file, or
// several as one batch after a question that lists them, each under a progress dialog. Once page
// is gone (a logout) no new move starts unseen and the dialog is no longer updated.
namespace fileRestoration {

// Restores the file stored at storedPath under "Restoring file..." and returns the name it is
// listed under ("File" when the registry does not list it); the dialog is closed when the move
// ends or throws. nullopt when the page went before the move started.
[[nodiscard]] QCoro::Task<std::optional<QString>> restoreFile(QObject* page,
                                                              services::HiddenFilesService& service,
                                                              ui::UserPrompts& prompts,
                                                              QString storedPath);

// The original path registry lists for each stored path, "File" for one it does not list.
[[nodiscard]] QStringList originalsOf(const services::HiddenFilesMap& registry,
                                      const QStringList& storedPaths);

// The question before several files are restored, listing their original paths.
[[nodiscard]] ui::DialogContent question(const QStringList& originals);

struct Outcome {
    QStringList restored; // original paths
    QStringList failed;   // "original: error"
};

// Restores storedPaths (whose original paths are originals) as one batch under "Restoring
// files...", which names each file as it goes.
[[nodiscard]] QCoro::Task<Outcome> restoreFiles(QObject* page,
                                                services::HiddenFilesService& service,
                                                ui::UserPrompts& prompts, QStringList storedPaths,
                                                QStringList originals);

// The report of a batch in which some files failed.
[[nodiscard]] ui::DialogContent report(const Outcome& outcome);

} // namespace fileRestoration

} // namespace selvarin::screens
