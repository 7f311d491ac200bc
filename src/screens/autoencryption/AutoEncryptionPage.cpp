#include "screens/autoencryption/AutoEncryptionPage.h"

#include "screens/autoencryption/FolderKeyDialog.h"
#include "screens/autoencryption/WatchLogDialog.h"
#include "screens/common/ElidedLabel.h"
#include "screens/common/PageParts.h"

#include "screens/common/ScreenText.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

constexpr int folderListMaxHeight = 100;
constexpr double spinner = -1; // a progress display without a measure

const QString folderPickerTitle = QStringLiteral("Select folder to auto-encrypt");

const QString usageGuide =
    QStringLiteral("<b>Auto-Encryption Setup:</b><br>"
                   "• First select a folder to monitor<br>"
                   "• Set the encryption key for each folder<br>"
                   "• Choose whether to encrypt existing files or only new ones<br>"
                   "• Choose whether to delete original files after encryption<br>"
                   "• Any new file added to the folder will be automatically encrypted<br>"
                   "• Keep your encryption key in a safe place<br>"
                   "<br>"
                   "Note: Each folder can have its own encryption key for better security.");

QString encryptExistingQuestion(int folders) {
    return QStringLiteral("<b>This will encrypt all existing files in the watched folders.</b><br>"
                          "<br>Folders to scan: %1<br>"
                          "<br>This process may take some time depending on the number of files.")
        .arg(folders);
}

// An option change runs on after its handler returns; it reports its own failures.
QCoro::Task<void> applyOption(QCoro::Task<void> change) {
    try {
        co_await std::move(change);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Error changing auto encryption option"), error);
    }
}

QLabel* smallLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setStyleSheet(ui::theme::textColorStyle(ui::theme::secondaryText));
    return label;
}

} // namespace

AutoEncryptionPage::AutoEncryptionPage(services::AppServices& services, ui::Navigator* navigator,
                                       ui::MessageBar* messageBar, ui::UserPrompts& prompts,
                                       QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_messageBar(messageBar)
    , m_prompts(prompts)
    , m_service(services.autoEncryption())
    , m_actions(this, QStringLiteral("Error in auto encryption screen"), [this] { render(); }) {
    setObjectName(QStringLiteral("autoEncryptionPage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ui::Navigator> back = navigator;
    QWidget* appBar = ui::makeAppBar(QStringLiteral("Auto Encryption"), [back] {
        if (back) {
            back->pop();
        }
    });
    auto* barLayout = qobject_cast<QHBoxLayout*>(appBar->layout());
    m_help = new QToolButton;
    m_help->setObjectName(QStringLiteral("usageGuideButton"));
    m_help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    m_help->setToolTip(QStringLiteral("Usage Guide"));
    m_help->setAccessibleName(m_help->toolTip());
    m_help->setAutoRaise(true);
    connect(m_help, &QToolButton::clicked, this,
            [this] { launch([this] { return showUsageGuide(); }); });
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { launch([this] { return loadData(); }); });
    barLayout->addWidget(m_help);
    barLayout->addWidget(m_refresh);
    m_layout->addWidget(appBar);

    launch([this] { return loadData(); });
}

void AutoEncryptionPage::launch(ActionRunner::Action action) {
    // One action at a time: each of them reads and changes the one service.
    if (!m_loading) {
        static_cast<void>(m_actions.launch(std::move(action)));
    }
}

QCoro::Task<void> AutoEncryptionPage::loadData() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    m_loading = true;
    render();
    QString failure;
    try {
        // With watching on this restarts it, and may run the whole existing-files scan first.
        QCoro::Task<void> load = service.loadConfig();
        co_await std::move(load);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        logFailure(QStringLiteral("Error loading auto encryption config"), failure);
    }
    m_deleteOriginal = service.deleteOriginal();
    m_encryptExistingFiles = service.encryptExistingFiles();
    m_loading = false;
    render();
    // A configuration that cannot be read shows as empty; say so, since every change of it
    // will be refused until it is repaired.
    if (const auto& problem = service.configProblem()) {
        notify(QStringLiteral("Error loading auto-encryption settings: ") + *problem);
    }
}

QCoro::Task<std::optional<AutoEncryptionPage::FolderAndKey>> AutoEncryptionPage::askFolderAndKey() {
    QPointer<AutoEncryptionPage> self(this);
    const QPointer<ui::Navigator> navigator = m_navigator;
    QCoro::Task<QString> pick = m_prompts.pickFolder(folderPickerTitle);
    QString folder = co_await std::move(pick);
    if (!self || folder.isEmpty()) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> ask = FolderKeyDialog::ask(navigator, folder);
    std::optional<QString> key = co_await std::move(ask);
    if (!self || !key) {
        co_return std::nullopt;
    }
    co_return FolderAndKey{std::move(folder), std::move(*key)};
}

QCoro::Task<void> AutoEncryptionPage::setupAutoEncryption() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    QString failure;
    try {
        QCoro::Task<std::optional<FolderAndKey>> asking = askFolderAndKey();
        const std::optional<FolderAndKey> chosen = co_await std::move(asking);
        if (!self || !chosen) {
            co_return;
        }
        const QString folder = chosen->folder;
        const QString key = chosen->key;
        QCoro::Task<void> add = service.addFolder(folder, key);
        co_await std::move(add);
        QCoro::Task<bool> start = service.startWatching();
        const bool started = co_await std::move(start);
        if (!self) {
            co_return;
        }
        notify(started ? QStringLiteral("Auto-encryption successfully set up")
                       : QStringLiteral("Error setting up auto-encryption"));
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error setting up auto encryption"), failure);
    if (self) {
        notify(QStringLiteral("Error configuring auto-encryption: ") + failure);
    }
}

QCoro::Task<void> AutoEncryptionPage::addAnotherFolder() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    QString failure;
    try {
        QCoro::Task<std::optional<FolderAndKey>> asking = askFolderAndKey();
        const std::optional<FolderAndKey> chosen = co_await std::move(asking);
        if (!self || !chosen) {
            co_return;
        }
        const QString folder = chosen->folder;
        const QString key = chosen->key;
        // A folder already listed keeps its key; with watching on the new one is watched at
        // once.
        QCoro::Task<void> add = service.addFolder(folder, key);
        co_await std::move(add);
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        if (self) {
            notify(QStringLiteral("Folder added successfully"));
        }
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error adding folder"), failure);
    if (self) {
        notify(QStringLiteral("Error adding folder: ") + failure);
    }
}

QCoro::Task<void> AutoEncryptionPage::removeFolder(QString folder) {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    QString failure;
    try {
        QCoro::Task<void> remove = service.removeFolder(folder);
        co_await std::move(remove);
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error removing folder"), failure);
    if (self) {
        notify(QStringLiteral("Error removing folder: ") + failure);
    }
}

QCoro::Task<void> AutoEncryptionPage::toggleAutoEncryption() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    QString failure;
    try {
        if (service.isRunning()) {
            QCoro::Task<void> stop = service.stopWatching();
            co_await std::move(stop);
            if (!self) {
                co_return;
            }
            notify(QStringLiteral("Auto-encryption stopped"));
        } else {
            // With the existing-files option on this waits for the whole scan.
            QCoro::Task<bool> start = service.startWatching();
            const bool started = co_await std::move(start);
            if (!self) {
                co_return;
            }
            notify(started ? QStringLiteral("Auto-encryption started")
                           : QStringLiteral("Error starting auto-encryption"));
        }
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error toggling auto encryption"), failure);
    if (self) {
        notify(QStringLiteral("Error toggling auto-encryption status"));
    }
}

QCoro::Task<void> AutoEncryptionPage::viewLogs() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    const QPointer<ui::Navigator> navigator = m_navigator;
    QString failure;
    try {
        QCoro::Task<QStringList> read = service.getLogs();
        const QStringList entries = co_await std::move(read);
        if (!self) {
            co_return;
        }
        QCoro::Task<bool> present = WatchLogDialog::present(navigator, entries);
        const bool clear = co_await std::move(present);
        if (!self || !clear) {
            co_return;
        }
        QCoro::Task<void> clearLogs = service.clearLogs();
        co_await std::move(clearLogs);
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error showing auto encryption log"), failure);
    if (self) {
        notify(QStringLiteral("Error showing activity log: ") + failure);
    }
}

QCoro::Task<void> AutoEncryptionPage::encryptExistingFilesManually() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    ui::UserPrompts& prompts = m_prompts;
    QCoro::Task<bool> confirm =
        prompts.askYesNo(QStringLiteral("Encrypt Existing Files"),
                         encryptExistingQuestion(static_cast<int>(service.folders().size())),
                         QStringLiteral("Start Encryption"), QStringLiteral("Cancel"));
    if (!co_await std::move(confirm) || !self) {
        co_return;
    }
    QString failure;
    try {
        prompts.showProgress(QStringLiteral("Encrypting existing files..."),
                             QStringLiteral("This may take a while"), spinner);
        QCoro::Task<void> scan = service.encryptExistingFilesManually();
        co_await std::move(scan);
        prompts.closeProgress();
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadData();
        co_await std::move(reload);
        if (self) {
            notify(QStringLiteral(
                       "Finished encrypting existing files. Check activity log for details."),
                   ui::MessageTone::success);
        }
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    prompts.closeProgress();
    logFailure(QStringLiteral("Error encrypting existing files"), failure);
    if (self) {
        notify(QStringLiteral("Error encrypting existing files: ") + failure);
    }
}

QCoro::Task<void> AutoEncryptionPage::showUsageGuide() {
    QCoro::Task<void> show = m_prompts.showInformation(QStringLiteral("Usage Guide"), usageGuide);
    co_await std::move(show);
}

void AutoEncryptionPage::changeDeleteOriginal(bool value) {
    m_deleteOriginal = value;
    updateSwitchHints();
    applyOption(m_service.setDeleteOriginal(value));
}

void AutoEncryptionPage::changeEncryptExistingFiles(bool value) {
    m_encryptExistingFiles = value;
    updateSwitchHints();
    applyOption(m_service.setEncryptExistingFiles(value));
}

void AutoEncryptionPage::notify(const QString& text, ui::MessageTone tone) {
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone);
    }
}

void AutoEncryptionPage::render() {
    // The old body may hold the button whose click led here: it goes once that click is done.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_help->setVisible(!m_loading);
    m_refresh->setVisible(!m_loading);
    m_refresh->setEnabled(!m_actions.isBusy());
    m_help->setEnabled(!m_actions.isBusy());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("autoEncryptionContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    m_content = content;
    // Built whole before it joins the page: children added to a visible widget would only show
    // on the layout's next pass, a step behind the state they draw.
    const auto place = qScopeGuard([this, content] {
        m_layout->addWidget(content, 1);
        content->show();
    });
    if (m_loading) {
        layout->addStretch();
        layout->addWidget(makeBusyIndicator(), 0, Qt::AlignCenter);
        layout->addStretch();
        return;
    }

    const bool hasFolders = !m_service.folders().isEmpty();
    const bool running = m_service.isRunning();
    layout->addWidget(buildStatusPanel());

    auto* setup = new QPushButton(QStringLiteral("Setup Auto Encryption"));
    setup->setObjectName(QStringLiteral("setupButton"));
    setup->setEnabled(!hasFolders);
    connect(setup, &QPushButton::clicked, this,
            [this] { launch([this] { return setupAutoEncryption(); }); });
    layout->addWidget(setup);

    if (hasFolders) {
        auto* add = new QPushButton(QStringLiteral("Add Another Folder"));
        add->setObjectName(QStringLiteral("addFolderButton"));
        connect(add, &QPushButton::clicked, this,
                [this] { launch([this] { return addAnotherFolder(); }); });
        layout->addWidget(add);
    }

    auto* row = new QHBoxLayout;
    QPushButton* toggle =
        running ? makeColoredButton(QStringLiteral("Stop"), QStringLiteral("toggleButton"),
                                    ui::theme::dangerButtonBackground)
                : makeColoredButton(QStringLiteral("Start"), QStringLiteral("toggleButton"),
                                    ui::theme::successButtonBackground);
    connect(toggle, &QPushButton::clicked, this,
            [this] { launch([this] { return toggleAutoEncryption(); }); });
    auto* log = new QPushButton(QStringLiteral("Activity Log"));
    log->setObjectName(QStringLiteral("activityLogButton"));
    connect(log, &QPushButton::clicked, this, [this] { launch([this] { return viewLogs(); }); });
    row->addWidget(toggle);
    row->addWidget(log);
    layout->addLayout(row);

    if (hasFolders && !running) {
        auto* existing = new QPushButton(QStringLiteral("Encrypt Existing Files Now"));
        existing->setObjectName(QStringLiteral("encryptExistingButton"));
        connect(existing, &QPushButton::clicked, this,
                [this] { launch([this] { return encryptExistingFilesManually(); }); });
        layout->addWidget(existing);
    }
    layout->addStretch();
    content->setEnabled(!m_actions.isBusy());
}

QWidget* AutoEncryptionPage::buildStatusPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("statusPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);

    const bool running = m_service.isRunning();
    auto* status = new QHBoxLayout;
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
    status->addWidget(text, 1);
    layout->addLayout(status);

    layout->addWidget(buildSwitch(QStringLiteral("Delete original files after encryption"),
                                  QStringLiteral("deleteOriginalSwitch"), m_deleteOriginal,
                                  &AutoEncryptionPage::changeDeleteOriginal));
    m_deleteOriginalHint = panel->findChild<QLabel*>(QStringLiteral("deleteOriginalSwitchHint"));
    layout->addWidget(buildSwitch(QStringLiteral("Encrypt existing files when starting"),
                                  QStringLiteral("encryptExistingSwitch"), m_encryptExistingFiles,
                                  &AutoEncryptionPage::changeEncryptExistingFiles));
    m_encryptExistingHint = panel->findChild<QLabel*>(QStringLiteral("encryptExistingSwitchHint"));
    updateSwitchHints();

    if (!m_service.folders().isEmpty()) {
        layout->addWidget(buildFolderList());
    }
    return panel;
}

QWidget* AutoEncryptionPage::buildSwitch(const QString& title, const QString& objectName,
                                         bool value, void (AutoEncryptionPage::*onChange)(bool)) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* toggle = new QCheckBox(title);
    toggle->setObjectName(objectName);
    toggle->setChecked(value);
    connect(toggle, &QCheckBox::toggled, this, onChange);
    layout->addWidget(toggle);
    layout->addWidget(smallLabel(QString(), objectName + QStringLiteral("Hint")));
    return box;
}

void AutoEncryptionPage::updateSwitchHints() {
    if (m_deleteOriginalHint) {
        m_deleteOriginalHint->setText(m_deleteOriginal
                                          ? QStringLiteral("Original files will be deleted")
                                          : QStringLiteral("Original files will be preserved"));
    }
    if (m_encryptExistingHint) {
        m_encryptExistingHint->setText(
            m_encryptExistingFiles ? QStringLiteral("Will encrypt all existing files in folder")
                                   : QStringLiteral("Will only encrypt new files added to folder"));
    }
}

QWidget* AutoEncryptionPage::buildFolderList() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    const QStringList& folders = m_service.folders();
    auto* heading = new QLabel(QStringLiteral("Watched folders (%1):").arg(folders.size()));
    heading->setObjectName(QStringLiteral("watchedFoldersHeading"));
    layout->addWidget(heading);

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString& folder : folders) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("watchedFolderRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel;
        icon->setPixmap(folderIcon.pixmap(16, 16));
        auto* path = new ElidedLabel(folder);
        path->setObjectName(QStringLiteral("watchedFolderPath"));
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeFolderButton"));
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Remove folder"));
        remove->setAutoRaise(true);
        remove->setStyleSheet(ui::theme::textColorStyle(ui::theme::dangerText));
        remove->setProperty("folder", folder);
        connect(remove, &QToolButton::clicked, this,
                [this, folder] { launch([this, folder] { return removeFolder(folder); }); });
        rowLayout->addWidget(icon);
        rowLayout->addWidget(path, 1);
        rowLayout->addWidget(remove);
        rowsLayout->addWidget(row);
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("watchedFolders"));
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(folderListMaxHeight);
    layout->addWidget(scroll);
    return box;
}

} // namespace selvarin::screens
