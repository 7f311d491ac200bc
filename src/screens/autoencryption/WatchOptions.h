#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace selvarin::screens {

// The auto-encryption page's two options (delete the originals, encrypt the existing files when
// watching starts): their switches, the hints that say what each setting means, and the change
// of a stored option.
namespace watchOptions {

// A switch named objectName with a hint line below it named objectName + "Hint", whose text
// the page sets. Its changes reach onChange through receiver, so they stop with it.
[[nodiscard]] QWidget* buildSwitch(const QString& title, const QString& objectName, bool value,
                                   QObject* receiver, std::function<void(bool)> onChange);

[[nodiscard]] QString deleteOriginalHint(bool deleteOriginal);
[[nodiscard]] QString encryptExistingHint(bool encryptExistingFiles);

// An option change runs on after its handler returns; it reports its own failures.
QCoro::Task<void> apply(QCoro::Task<void> change);

} // namespace watchOptions

} // namespace selvarin::screens
