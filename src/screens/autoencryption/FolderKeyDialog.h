#pragma once

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace selvarin::ui {
class Navigator;
}

namespace selvarin::screens {

// "Set Encryption Key": the key of one watched folder, typed twice in masked fields. It closes
// with yes only when both fields hold the same text and it is not empty.
class FolderKeyDialog final : public QDialog {
    Q_OBJECT
public:
    FolderKeyDialog(const QString& folder, QWidget* parent);

    // The key, or nothing when the user cancelled or the dialog was closed some other way.
    static QCoro::Task<std::optional<QString>> ask(ui::Navigator* navigator, QString folder);

    [[nodiscard]] QString key() const;

private:
    void confirm();

    QLineEdit* m_key;
    QLineEdit* m_confirmation;
    QLabel* m_problem;
};

} // namespace selvarin::screens
