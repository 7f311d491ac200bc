#pragma once

#include <QWidget>

class QLabel;

namespace selvarin::screens {

// One listed container: its name, its full path cut to fit, its status, and View and Delete.
// Clicking the row itself is the same as View.
class EncryptedFileRow final : public QWidget {
    Q_OBJECT
public:
    explicit EncryptedFileRow(const QString& path, QWidget* parent = nullptr);

    [[nodiscard]] const QString& path() const { return m_path; }
    // "Loading status..." until this is called.
    void setStatus(bool hidden, bool originalDeleted);
    [[nodiscard]] static QString statusText(bool hidden, bool originalDeleted);

signals:
    void viewRequested(const QString& path);
    void deleteRequested(const QString& path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elidePath();

    QString m_path;
    QLabel* m_pathLabel;
    QLabel* m_status;
};

} // namespace selvarin::screens
