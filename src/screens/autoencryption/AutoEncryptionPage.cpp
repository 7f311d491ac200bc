/*
 * Shows and changes the folder-watching setup of the auto-encryption service, rebuilding the whole
 * page body through render() after every change of state. Every user action is a coroutine started
 * through launch(), which hands it to the page's action runner but drops it while a load is in
 * progress. Most actions end by awaiting loadData(), which reloads the service's configuration,
 * copies its two switch values and redraws. Each coroutine keeps a QPointer to the page and a
 * local reference to the service. After every await it checks that the page still exists before it
 * touches members or shows messages.
 */
#include "screens/autoencryption/AutoEncryptionPage.h"

#include "screens/autoencryption/WatchControls.h"
#include "screens/autoencryption/WatchLogDialog.h"
#include "screens/autoencryption/WatchOptions.h"
#include "screens/autoencryption/WatchedFolderChoice.h"
#include "screens/autoencryption/WatchedFolderList.h"
#include "screens/common/PageParts.h"
#include "screens/common/ScreenText.h"

#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

constexpr double spinner = -1; // a progress display without a measure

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
    // Held as a QPointer so the back button does nothing once the navigator has been destroyed.
    QPointer<ui::Navigator> back = navigator;
    QWidget* appBar = ui::makeAppBar(QStringLiteral("Auto Encryption"), [back] {
        if (back) {
            back->pop();
        }
    });
    auto* barLayout = qobject_cast<QHBoxLayout*>(appBar->layout());
    m_help = watchControls::barButton(QStringLiteral("usageGuideButton"),
                                      style()->standardIcon(QStyle::SP_DialogHelpButton),
                                      QStringLiteral("Usage Guide"));
    // The guide also goes through launch, so it cannot be opened while a load is running.
    connect(m_help, &QToolButton::clicked, this,
            [this] { launch([this] { return showUsageGuide(); }); });
    m_refresh = watchControls::barButton(QStringLiteral("refreshButton"),
                                         style()->standardIcon(QStyle::SP_BrowserReload),
                                         QStringLiteral("Refresh"));
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { launch([this] { return loadData(); }); });
    barLayout->addWidget(m_help);
    barLayout->addWidget(m_refresh);
    m_layout->addWidget(appBar);

    // This must come after both bar buttons exist: loadData() calls render(), which uses m_help
    // and m_refresh without a null check.
    launch([this] { return loadData(); });
}

void AutoEncryptionPage::launch(ActionRunner::Action action) {
    // One action at a time: each of them reads and changes the one service.
    if (!m_loading) {
        // Only m_loading is checked here, so during a load a new request is dropped, not queued.
        static_cast<void>(m_actions.launch(std::move(action)));
    }
}

QCoro::Task<void> AutoEncryptionPage::loadData() {
    // The page may be destroyed during the await; the QPointer shows whether it was, and the
    // service is reached through a local reference so that no call goes through a dead this.
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    // Set before render, so the body shows only a busy indicator and the bar buttons stay hidden
    // for the whole load.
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
    // A failed load is only logged; the page still renders from whatever the service now reports.
    if (!failure.isEmpty()) {
        logFailure(QStringLiteral("Error loading auto encryption config"), failure);
    }
    // The switches take the service's values after every load, replacing any local change made
    // since.
    m_deleteOriginal = service.deleteOriginal();
    m_encryptExistingFiles = service.encryptExistingFiles();
    m_loading = false;
    render();
    // A configuration that cannot be read shows as empty; say so, since every change of it
    // will be refused until it is repaired.
    if (const auto& problem = service.configProblem()) {
        // The message is shown after the redraw and comes back on every load while the service
        // still reports a problem.
        notify(QStringLiteral("Error loading auto-encryption settings: ") + *problem);
    }
}

QCoro::Task<void> AutoEncryptionPage::setupAutoEncryption() {
    QPointer<AutoEncryptionPage> self(this);
    services::AutoEncryptionService& service = m_service;
    QString failure;
    try {
        QCoro::Task<std::optional<WatchedFolderChoice>> asking =
            WatchedFolderChoice::ask(this, m_prompts, m_navigator);
        const std::optional<WatchedFolderChoice> chosen = co_await std::move(asking);
        // If the dialog was cancelled or the page closed meanwhile, the setup ends without a
        // message.
        if (!self || !chosen) {
            co_return;
        }
        const QString folder = chosen->folder;
        const QString key = chosen->key;
        QCoro::Task<void> add = service.addFolder(folder, key);
        co_await std::move(add);
        // Watching starts right after the folder is added, and its boolean result chooses between
        // the success message and the error message.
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
    // The failure is logged even when the page is gone; only the message needs the page.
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
        QCoro::Task<std::optional<WatchedFolderChoice>> asking =
            WatchedFolderChoice::ask(this, m_prompts, m_navigator);
        const std::optional<WatchedFolderChoice> chosen = co_await std::move(asking);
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
        // After a removal the page reloads, so the folder list is rebuilt from the service rather
        // than edited in place.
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
        // The branch follows the running state at the moment of the click: a running service is
        // stopped and an idle one is started.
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
        // Both branches reload, so the status line and the buttons show the new running state.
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
        // The dialog's result says whether the user asked to clear the log; only then are the
        // entries cleared and the page reloaded.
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
    // The question text uses the number of watched folders, and it is asked before the try block,
    // so an exception from the prompt itself is not caught here.
    QCoro::Task<bool> confirm = prompts.askYesNo(
        QStringLiteral("Encrypt Existing Files"),
        watchControls::encryptExistingQuestion(static_cast<int>(service.folders().size())),
        QStringLiteral("Start Encryption"), QStringLiteral("Cancel"));
    if (!co_await std::move(confirm) || !self) {
        co_return;
    }
    QString failure;
    try {
        // The progress display has no measure. It is closed on the success path and the failure
        // path alike, even when the page is gone, since it belongs to prompts rather than to the
        // page.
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
    QCoro::Task<void> show =
        m_prompts.showInformation(QStringLiteral("Usage Guide"), watchControls::usageGuide());
    co_await std::move(show);
}

void AutoEncryptionPage::changeDeleteOriginal(bool value) {
    // The member and its hint text change at once, before the service has stored the value; the
    // next loadData() overwrites the member with what the service reports.
    m_deleteOriginal = value;
    updateSwitchHints();
    watchOptions::apply(m_service.setDeleteOriginal(value));
}

void AutoEncryptionPage::changeEncryptExistingFiles(bool value) {
    m_encryptExistingFiles = value;
    updateSwitchHints();
    watchOptions::apply(m_service.setEncryptExistingFiles(value));
}

void AutoEncryptionPage::notify(const QString& text, ui::MessageTone tone) {
    // Without a message bar the message is dropped.
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone);
    }
}

void AutoEncryptionPage::render() {
    // The old body may hold the button whose click led here: it goes once that click is done.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        // hide() takes the old body off screen at once, because the deletion itself waits for the
        // event loop.
        m_content->deleteLater();
    }
    // While loading, both bar buttons are hidden; otherwise they stay visible but are disabled as
    // long as an action is busy.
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
    // This early return still places the body through the guard above.
    if (m_loading) {
        layout->addStretch();
        layout->addWidget(makeBusyIndicator(), 0, Qt::AlignCenter);
        layout->addStretch();
        return;
    }

    const bool hasFolders = !m_service.folders().isEmpty();
    const bool running = m_service.isRunning();
    layout->addWidget(buildStatusPanel());

    // Each button handler goes through launch, so a click during a load is dropped like any other
    // request.
    watchControls::addButtons(
        layout, hasFolders, running, this,
        {[this] { launch([this] { return setupAutoEncryption(); }); },
         [this] { launch([this] { return addAnotherFolder(); }); },
         [this] { launch([this] { return toggleAutoEncryption(); }); },
         [this] { launch([this] { return viewLogs(); }); },
         [this] { launch([this] { return encryptExistingFilesManually(); }); }});
    layout->addStretch();
    // Disabling the whole body while the runner reports an action busy blocks every button and
    // switch in it at once.
    content->setEnabled(!m_actions.isBusy());
}

QWidget* AutoEncryptionPage::buildStatusPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("statusPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);

    const bool running = m_service.isRunning();
    layout->addLayout(watchControls::statusLine(running));

    layout->addWidget(
        watchOptions::buildSwitch(QStringLiteral("Delete original files after encryption"),
                                  QStringLiteral("deleteOriginalSwitch"), m_deleteOriginal, this,
                                  [this](bool value) { changeDeleteOriginal(value); }));
    // The hint labels are found by object name, so buildSwitch must name each one after its switch
    // with a "Hint" suffix; when no label is found the pointer is null and updateSwitchHints skips
    // it.
    m_deleteOriginalHint = panel->findChild<QLabel*>(QStringLiteral("deleteOriginalSwitchHint"));
    layout->addWidget(
        watchOptions::buildSwitch(QStringLiteral("Encrypt existing files when starting"),
                                  QStringLiteral("encryptExistingSwitch"), m_encryptExistingFiles,
                                  this, [this](bool value) { changeEncryptExistingFiles(value); }));
    m_encryptExistingHint = panel->findChild<QLabel*>(QStringLiteral("encryptExistingSwitchHint"));
    // Called after both lookups, so the hints match the switches from the first paint.
    updateSwitchHints();

    if (!m_service.folders().isEmpty()) {
        layout->addWidget(buildFolderList());
    }
    return panel;
}

void AutoEncryptionPage::updateSwitchHints() {
    if (m_deleteOriginalHint) {
        m_deleteOriginalHint->setText(watchOptions::deleteOriginalHint(m_deleteOriginal));
    }
    if (m_encryptExistingHint) {
        m_encryptExistingHint->setText(watchOptions::encryptExistingHint(m_encryptExistingFiles));
    }
}

QWidget* AutoEncryptionPage::buildFolderList() {
    // Each row's removal handler captures its own folder path by value, so the coroutine still has
    // the path after the list is rebuilt.
    return watchedFolderList::build(
        m_service.folders(), *style(), this,
        [this](const QString& folder) { launch([this, folder] { return removeFolder(folder); }); });
}

} // namespace selvarin::screens
