#pragma once

#include "services/hidden/HiddenFilesService.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QObject;
class QWidget;

namespace selvarin::screens {

// The hidden files page's body: the hidden files, one row each with its name, its original path
// and a restore button, or the word that there are none.
namespace hiddenFilesList {

// Receives the stored paths of the files a row's click, its button or Enter asks to restore.
using Restore = std::function<void(const QStringList& storedPaths)>;

[[nodiscard]] QWidget* emptyState();

// A row for each registry entry, in registry order; the rows whose stored paths are in picked
// are selected again. The requests reach restore through receiver, so they stop with it.
[[nodiscard]] QListWidget* build(const services::HiddenFilesMap& registry,
                                 const QSet<QString>& picked, QObject* receiver, Restore restore);

// The stored paths of the selected rows.
[[nodiscard]] QSet<QString> picked(const QListWidget& list);

// The selected rows' stored paths in list order when item is one of several selected,
// otherwise item's alone; none without an item.
[[nodiscard]] QStringList restoreTargets(const QListWidget& list, const QListWidgetItem* item);

} // namespace hiddenFilesList

} // namespace selvarin::screens
