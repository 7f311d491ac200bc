#pragma once

#include "ui/dialogs/PromptContent.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace selvarin::services {
class AppServices;
}

namespace selvarin::screens {

// The deletion of a container the user chose in the encrypted files browser, and the words of
// deleting several at once.
struct ContainerRemoval {
    bool deleted = false; // the file is gone, even when failure says the registry kept it
    QString failure;      // the error text when something failed

    // Deletes the container on the screen worker and drops a hidden-files entry that points at
    // it, unless that entry's stored file is still there (it then belongs to a hidden file).
    [[nodiscard]] static QCoro::Task<ContainerRemoval> remove(services::AppServices& services,
                                                              QString path);

    // The question before several containers are deleted, listing their names.
    [[nodiscard]] static ui::DialogContent question(const QStringList& names);
    // The report of a deletion of several containers where some failed.
    [[nodiscard]] static ui::DialogContent report(const QStringList& deleted,
                                                  const QStringList& failed);
};

} // namespace selvarin::screens
