#pragma once

#include <QDialog>

namespace selvarin::screens {

// Asks before a container is deleted for good; accepted means delete.
class DeleteFileDialog final : public QDialog {
    Q_OBJECT
public:
    DeleteFileDialog(const QString& fileName, QWidget* parent);
};

} // namespace selvarin::screens
