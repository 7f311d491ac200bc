#pragma once

#include <QDialog>

namespace selvarin::screens {

// Tells how many keys the browser holds; accepted means clear them.
class SessionKeysDialog final : public QDialog {
    Q_OBJECT
public:
    SessionKeysDialog(int keyCount, QWidget* parent);

    [[nodiscard]] static QString textFor(int keyCount);
};

} // namespace selvarin::screens
