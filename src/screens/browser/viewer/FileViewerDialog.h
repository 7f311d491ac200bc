#pragma once

#include <QDialog>

namespace selvarin::screens {

struct PlaintextPreview;

// Shows a decrypted file in the window when its content is text or an image (within the
// preview's limits), and offers what else to do with it: open it with the default application
// (accepted), save a copy (the dialog stays open), or close (rejected). Content it cannot show is
// only offered for opening and saving, with the reason when it was too large.
class FileViewerDialog final : public QDialog {
    Q_OBJECT
public:
    FileViewerDialog(const QString& name, qint64 size, const PlaintextPreview& preview,
                     QWidget* parent);

signals:
    void saveRequested();
};

} // namespace selvarin::screens
