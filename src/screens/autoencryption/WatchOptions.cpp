/*
 * Builds each page option as a check box with a small grey hint line beneath it, and supplies each
 * option's hint text for either setting. It also wraps an option change so that its failure is
 * logged rather than escaping. buildSwitch leaves the hint empty and names it objectName plus
 * "Hint" so the page can fill it later.
 */
#include "screens/autoencryption/WatchOptions.h"

#include "screens/common/ScreenText.h"

#include "ui/look/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace selvarin::screens::watchOptions {

namespace {

QLabel* smallLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    QFont small = label->font();
    // Scales the font to 85 percent, for example from 12 pt to 10.2 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setStyleSheet(ui::theme::textColorStyle(ui::theme::secondaryText));
    return label;
}

} // namespace

QWidget* buildSwitch(const QString& title, const QString& objectName, bool value, QObject* receiver,
                     std::function<void(bool)> onChange) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* toggle = new QCheckBox(title);
    toggle->setObjectName(objectName);
    toggle->setChecked(value);
    // setChecked runs before this connect, so the initial value does not call onChange; every
    // later toggle does, whether it comes from the user or from code.
    QObject::connect(toggle, &QCheckBox::toggled, receiver, std::move(onChange));
    layout->addWidget(toggle);
    layout->addWidget(smallLabel(QString(), objectName + QStringLiteral("Hint")));
    return box;
}

QString deleteOriginalHint(bool deleteOriginal) {
    return deleteOriginal ? QStringLiteral("Original files will be deleted")
                          : QStringLiteral("Original files will be preserved");
}

QString encryptExistingHint(bool encryptExistingFiles) {
    return encryptExistingFiles ? QStringLiteral("Will encrypt all existing files in folder")
                                : QStringLiteral("Will only encrypt new files added to folder");
}

// Awaits change inside try so a thrown std::exception ends up in the log here; exceptions of other
// types are not caught and still propagate.
QCoro::Task<void> apply(QCoro::Task<void> change) {
    try {
        co_await std::move(change);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Error changing auto encryption option"), error);
    }
}

} // namespace selvarin::screens::watchOptions
