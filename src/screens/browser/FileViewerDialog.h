#pragma once

#include <QDialog>

namespace selvarin::screens {

// Offers what to do with a decrypted container: open it with the default application (accepted),
// save a copy (the dialog stays open), or cancel (rejected).
class FileViewerDialog final : public QDialog {
    Q_OBJECT
public:
    FileViewerDialog(const QString& name, qint64 size, QWidget* parent);

signals:
    void saveRequested();
};

} // namespace selvarin::screens
