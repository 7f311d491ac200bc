/*
 * Builds the control area of the auto-encryption page from two flags: whether any folder is
 * watched and whether watching runs. It also supplies the texts of the usage guide and of the
 * question asked before existing files are encrypted. Nothing here keeps state: each call makes
 * new, unparented widgets and layouts for the caller to place. A click reaches the caller's
 * Actions only through receiver, so these connections end when receiver is destroyed. Which
 * buttons appear depends on both flags, so the controls must be built again whenever either flag
 * changes if they are to stay accurate.
 */
#include "screens/autoencryption/WatchControls.h"

#include "screens/common/PageParts.h"

#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens::watchControls {

QToolButton* barButton(const QString& objectName, const QIcon& icon, const QString& toolTip) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    // The accessible name is read back from the tooltip just set, so screen readers announce the
    // same text users see on hover.
    button->setAccessibleName(button->toolTip());
    button->setAutoRaise(true);
    return button;
}

QLayout* statusLine(bool running) {
    auto* status = new QHBoxLayout;
    // The play sign means running and the two bars mean stopped; the sign's color follows the same
    // flag, the success color when running and the danger color when not.
    auto* icon = new QLabel(running ? QStringLiteral("▶") : QStringLiteral("❚❚"));
    icon->setObjectName(QStringLiteral("statusIcon"));
    icon->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px;")
            .arg((running ? ui::theme::successText : ui::theme::dangerText).name()));
    auto* text =
        new QLabel(QStringLiteral("Status: %1")
                       .arg(running ? QStringLiteral("Active") : QStringLiteral("Inactive")));
    text->setObjectName(QStringLiteral("statusText"));
    status->addWidget(icon);
    // Stretch factor 1 gives the spare width to the text, which keeps the sign at its natural size
    // on the left.
    status->addWidget(text, 1);
    return status;
}

void addButtons(QVBoxLayout* layout, bool hasFolders, bool running, QObject* receiver,
                const Actions& actions) {
    auto* setup = new QPushButton(QStringLiteral("Setup Auto Encryption"));
    setup->setObjectName(QStringLiteral("setupButton"));
    // Setup is always added but is enabled only while no folder is watched; once a folder exists,
    // "Add Another Folder" below offers the next step.
    setup->setEnabled(!hasFolders);
    QObject::connect(setup, &QPushButton::clicked, receiver, actions.setup);
    layout->addWidget(setup);

    if (hasFolders) {
        auto* add = new QPushButton(QStringLiteral("Add Another Folder"));
        add->setObjectName(QStringLiteral("addFolderButton"));
        QObject::connect(add, &QPushButton::clicked, receiver, actions.addFolder);
        layout->addWidget(add);
    }

    auto* row = new QHBoxLayout;
    // Both states make a button with the same object name, and only its label and color differ;
    // its click always goes to actions.toggle, so one action serves both Start and Stop.
    QPushButton* toggle =
        running ? makeColoredButton(QStringLiteral("Stop"), QStringLiteral("toggleButton"),
                                    ui::theme::dangerButtonBackground)
                : makeColoredButton(QStringLiteral("Start"), QStringLiteral("toggleButton"),
                                    ui::theme::successButtonBackground);
    QObject::connect(toggle, &QPushButton::clicked, receiver, actions.toggle);
    auto* log = new QPushButton(QStringLiteral("Activity Log"));
    log->setObjectName(QStringLiteral("activityLogButton"));
    QObject::connect(log, &QPushButton::clicked, receiver, actions.viewLogs);
    row->addWidget(toggle);
    row->addWidget(log);
    layout->addLayout(row);

    // Manual encryption of existing files needs at least one folder and watching to be stopped.
    // With hasFolders true and running false the button appears; with running true it is left out.
    if (hasFolders && !running) {
        auto* existing = new QPushButton(QStringLiteral("Encrypt Existing Files Now"));
        existing->setObjectName(QStringLiteral("encryptExistingButton"));
        QObject::connect(existing, &QPushButton::clicked, receiver, actions.encryptExisting);
        layout->addWidget(existing);
    }
}

// Rich text with <b> and <br>, so it must go to a widget that renders HTML.
QString usageGuide() {
    return QStringLiteral("<b>Auto-Encryption Setup:</b><br>"
                          "• First select a folder to monitor<br>"
                          "• Set the encryption key for each folder<br>"
                          "• Choose whether to encrypt existing files or only new ones<br>"
                          "• Choose whether to delete original files after encryption<br>"
                          "• Any new file added to the folder will be automatically encrypted<br>"
                          "• Keep your encryption key in a safe place<br>"
                          "<br>"
                          "Note: Each folder can have its own encryption key for better security.");
}

// folders fills %1; for example, 3 gives "Folders to scan: 3".
QString encryptExistingQuestion(int folders) {
    return QStringLiteral("<b>This will encrypt all existing files in the watched folders.</b><br>"
                          "<br>Folders to scan: %1<br>"
                          "<br>This process may take some time depending on the number of files.")
        .arg(folders);
}

} // namespace selvarin::screens::watchControls
