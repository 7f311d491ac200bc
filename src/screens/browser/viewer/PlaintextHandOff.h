#pragma once

#include "screens/browser/viewer/PlaintextForViewing.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace selvarin::platform {
class DefaultApplication;
}
namespace selvarin::services {
class AppServices;
class OpenedPlaintextFiles;
} // namespace selvarin::services
namespace selvarin::ui {
class UserPrompts;
}

namespace selvarin::screens {

// What the viewer hands a decrypted file on to: a copy saved where the user picks, or a copy the
// desktop's application for its type opens. Both report to the user only while screen lives; the
// file writes and the opening run on the services' screen worker.

// Asks where to save and writes the content there, replacing a file only once it is all written.
QCoro::Task<void> saveDecryptedCopy(services::AppServices& services, ui::UserPrompts& prompts,
                                    QPointer<QObject> screen, QString name,
                                    PlaintextForViewing::Plaintext plaintext);

// Writes the content to a private file that openedFiles removes (after the opened copy's
// lifetime, or at once when the opening failed) and opens it with opener.
QCoro::Task<void> openWithDefaultApp(services::AppServices& services,
                                     services::OpenedPlaintextFiles& openedFiles,
                                     std::shared_ptr<platform::DefaultApplication> opener,
                                     ui::UserPrompts& prompts, QPointer<QObject> screen,
                                     QString name, PlaintextForViewing::Plaintext plaintext);

} // namespace selvarin::screens
