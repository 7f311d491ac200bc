#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QStyle;
class QWidget;

namespace selvarin::screens {

// The auto-encryption page's list of watched folders: a heading that counts them and a short
// scrolling list, each folder with a button that removes it.
namespace watchedFolderList {

// Receives the folder whose remove button was clicked.
using Remove = std::function<void(const QString& folder)>;

// The rows draw their icon in style; the clicks reach remove through receiver, so they stop
// with it.
[[nodiscard]] QWidget* build(const QStringList& folders, const QStyle& style, QObject* receiver,
                             Remove remove);

} // namespace watchedFolderList

} // namespace selvarin::screens
