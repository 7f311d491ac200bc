/*
 * Shows the hidden files registry and runs each hide, folder hide and restore as a coroutine
 * through one ActionRunner. The constructor hands the same runner the first load. Each coroutine
 * keeps a QPointer to the page and returns at any await after which the page is gone. Those that
 * change files then reload the registry by awaiting loadHiddenFiles inside the same action. render
 * rebuilds the whole body from m_loading, m_registry and m_picked, keeps picked rows across
 * rebuilds and disables the controls while the runner is busy. Results and errors go to the
 * message bar, and errors also go to the log.
 */
#include "screens/hidden/HiddenFilesPage.h"

#include "screens/common/PageParts.h"
#include "screens/common/ScreenText.h"
#include "screens/hidden/FileHiding.h"
#include "screens/hidden/FileRestoration.h"
#include "screens/hidden/HiddenFilesList.h"

#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace selvarin::screens {

// The runner gets the text its errors are reported under and render as its callback.
HiddenFilesPage::HiddenFilesPage(services::AppServices& services, ui::Navigator* navigator,
                                 ui::MessageBar* messageBar, ui::UserPrompts& prompts,
                                 QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_messageBar(messageBar)
    , m_prompts(prompts)
    , m_service(services.hiddenFiles())
    , m_worker(services.pools().screenWork())
    , m_actions(this, QStringLiteral("Error in hidden files screen"), [this] { render(); }) {
    setObjectName(QStringLiteral("hiddenFilesPage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Captured as a QPointer rather than through this, so the back button's lambda needs neither
    // the page nor a live navigator.
    QPointer<ui::Navigator> back = navigator;
    m_layout->addWidget(ui::makeAppBar(QStringLiteral("Hidden Files"), [back] {
        if (back) {
            back->pop();
        }
    }));
    // The first load goes through the same runner as hides and restores.
    launch([this] { return loadHiddenFiles(); });
}

void HiddenFilesPage::launch(ActionRunner::Action action) {
    // One hide or restore at a time, as the registry's changes must not overlap.
    static_cast<void>(m_actions.launch(std::move(action)));
}

QCoro::Task<void> HiddenFilesPage::loadHiddenFiles() {
    // self tells after each await whether the page still exists; the service is held as a local
    // reference so it is not reached through this.
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    // Set and drawn before the read, so the page shows only the spinner until the read ends.
    m_loading = true;
    render();
    QString failure;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFilesOrThrow();
        services::HiddenFilesMap registry = co_await std::move(read);
        // If the page went away during the read, the result is dropped.
        if (!self) {
            co_return;
        }
        m_registry = std::move(registry);
        m_loading = false;
        render();
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // Logged even when the page is gone; m_registry keeps its previous contents, which the redraw
    // then lists.
    logFailure(QStringLiteral("Error loading hidden files"), failure);
    if (!self) {
        co_return;
    }
    m_loading = false;
    render();
    notify(QStringLiteral("Error loading hidden files: ") + failure);
}

QCoro::Task<void> HiddenFilesPage::hideSelectedFiles() {
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    ui::UserPrompts& prompts = m_prompts;
    QString failure;
    try {
        QCoro::Task<QStringList> pick =
            prompts.pickFiles(QStringLiteral("Select files to hide"), QString());
        const QStringList files = co_await std::move(pick);
        // An empty list means the picker was cancelled, so nothing is hidden or reloaded.
        if (!self || files.isEmpty()) {
            co_return;
        }
        QCoro::Task<fileHiding::Count> hide = fileHiding::hideFiles(this, service, prompts, files);
        const auto [hidden, failed] = co_await std::move(hide);
        if (!self) {
            co_return;
        }
        // Called directly rather than launched, because the reload is part of this action.
        QCoro::Task<void> reload = loadHiddenFiles();
        co_await std::move(reload);
        if (!self) {
            co_return;
        }
        // For example, 3 hidden and 1 failed gives "Successfully hidden 3 file(s), failed to hide
        // 1 file(s)" in the success tone; 0 hidden is shown in the error tone whatever the
        // failures.
        QString summary = QStringLiteral("Successfully hidden %1 file(s)").arg(hidden);
        if (failed > 0) {
            summary += QStringLiteral(", failed to hide %1 file(s)").arg(failed);
        }
        notify(summary, hidden == 0 ? ui::MessageTone::error : ui::MessageTone::success);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // Errors from the picker, the hiding and the reload all end here with one message.
    logFailure(QStringLiteral("Error selecting files to hide"), failure);
    if (self) {
        notify(QStringLiteral("Error selecting files: ") + failure);
    }
}

QCoro::Task<void> HiddenFilesPage::hideSelectedFolder() {
    QPointer<HiddenFilesPage> self(this);
    ui::UserPrompts& prompts = m_prompts;
    QString folder;
    QString failure;
    try {
        QCoro::Task<QString> pick =
            prompts.pickFolder(QStringLiteral("Select folder to hide all files in"));
        folder = co_await std::move(pick);
        // An empty folder path means the picker was cancelled.
        if (!self || folder.isEmpty()) {
            co_return;
        }
        // The check runs on the worker pool; a path that is not a folder ends with a message and
        // no hiding.
        QCoro::Task<bool> check = fileHiding::isFolder(m_worker, folder);
        const bool exists = co_await std::move(check);
        if (!self) {
            co_return;
        }
        if (!exists) {
            notify(QStringLiteral("Selected directory does not exist"));
            co_return;
        }
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // Only the catch fills failure, so a successful pick and check fall through to the hiding.
    if (!failure.isEmpty()) {
        logFailure(QStringLiteral("Error selecting folder to hide"), failure);
        if (self) {
            notify(QStringLiteral("Error selecting folder: ") + failure);
        }
        co_return;
    }
    // Awaited after the try, so errors raised by hideFolderTree are outside this coroutine's
    // handler.
    QCoro::Task<void> hide = hideFolderTree(folder);
    co_await std::move(hide);
}

QCoro::Task<void> HiddenFilesPage::hideFolderTree(QString folder) {
    QPointer<HiddenFilesPage> self(this);
    QCoro::Task<std::optional<fileHiding::FolderCount>> hide =
        fileHiding::hideFolderTree(this, m_service, m_prompts, m_worker, folder);
    const std::optional<fileHiding::FolderCount> done = co_await std::move(hide);
    // An empty result ends the action without a reload or a message.
    if (!self || !done) {
        co_return;
    }
    QCoro::Task<void> reload = loadHiddenFiles();
    co_await std::move(reload);
    // For example, 10 files found, 8 hidden and 2 failed gives "Processed 10 files: 8 hidden, 2
    // failed" in the neutral tone.
    if (self) {
        notify(QStringLiteral("Processed %1 files: %2 hidden, %3 failed")
                   .arg(done->found)
                   .arg(done->count.hidden)
                   .arg(done->count.failed));
    }
}

QCoro::Task<void> HiddenFilesPage::showHiddenFile(QString storedPath) {
    QPointer<HiddenFilesPage> self(this);
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> restoring =
            fileRestoration::restoreFile(this, m_service, m_prompts, storedPath);
        const std::optional<QString> name = co_await std::move(restoring);
        // No name means nothing was restored, so the list is left as it is.
        if (!self || !name) {
            co_return;
        }
        QCoro::Task<void> reload = loadHiddenFiles();
        co_await std::move(reload);
        if (self) {
            notify(QStringLiteral("File restored successfully: ") + *name,
                   ui::MessageTone::success);
        }
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error showing hidden file"), failure);
    if (self) {
        notify(QStringLiteral("Error restoring file: ") + failure, ui::MessageTone::error);
    }
}

QCoro::Task<void> HiddenFilesPage::showHiddenFiles(QStringList storedPaths) {
    QPointer<HiddenFilesPage> self(this);
    ui::UserPrompts& prompts = m_prompts;
    // Originals are looked up in m_registry before any await, so they match the list the user
    // picked from; the same list feeds both the question and restoreFiles.
    const QStringList originals = fileRestoration::originalsOf(m_registry, storedPaths);
    QCoro::Task<bool> ask = prompts.askDialog(fileRestoration::question(originals));
    // The answer is awaited before self is tested; a declined question restores nothing.
    if (!co_await std::move(ask) || !self) {
        co_return;
    }
    QCoro::Task<fileRestoration::Outcome> restoring =
        fileRestoration::restoreFiles(this, m_service, prompts, storedPaths, originals);
    const fileRestoration::Outcome outcome = co_await std::move(restoring);
    if (!self) {
        co_return;
    }
    QCoro::Task<void> reload = loadHiddenFiles();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    // With no failures the message counts the restored files; otherwise it gives the failures
    // against every path asked for, then shows the report, whose answer is ignored.
    if (outcome.failed.isEmpty()) {
        notify(QStringLiteral("Restored %1 successfully")
                   .arg(plural(outcome.restored.size(), QStringLiteral("file"))),
               ui::MessageTone::success);
        co_return;
    }
    notify(QStringLiteral("Error restoring %1 of %2")
               .arg(outcome.failed.size())
               .arg(plural(storedPaths.size(), QStringLiteral("file"))),
           ui::MessageTone::error);
    QCoro::Task<bool> report = prompts.askDialog(fileRestoration::report(outcome));
    co_await std::move(report);
}

void HiddenFilesPage::restore(const QStringList& storedPaths) {
    // Paths are captured by value because the action runs after this call returns; an empty
    // selection launches nothing.
    if (storedPaths.size() == 1) {
        const QString storedPath = storedPaths.first();
        launch([this, storedPath] { return showHiddenFile(storedPath); });
    } else if (storedPaths.size() > 1) {
        launch([this, storedPaths] { return showHiddenFiles(storedPaths); });
    }
}

void HiddenFilesPage::notify(const QString& text, ui::MessageTone tone) {
    // Once the message bar is gone, messages are dropped.
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone);
    }
}

void HiddenFilesPage::render() {
    // Rows picked before a redraw stay picked in the new list, as long as they are listed.
    if (m_list) {
        m_picked = hiddenFilesList::picked(*m_list);
    }
    // The old body may hold the button whose click led here: it goes once that click is done.
    if (m_content) {
        // Taken out of the layout and hidden at once, so it neither takes space nor draws beside
        // the new body before deleteLater removes it.
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("hiddenFilesContent"));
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
    // While loading, no list is built and m_list keeps pointing at the old list until that list is
    // deleted, so m_picked survives the spinner.
    if (m_loading) {
        layout->addStretch();
        layout->addWidget(makeBusyIndicator(), 0, Qt::AlignCenter);
        layout->addStretch();
        return;
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* hideFiles =
        makeColoredButton(QStringLiteral("Hide Files"), QStringLiteral("hideFilesButton"),
                          ui::theme::buttonBackground);
    // Each click launches a new action; the lambda only hands the runner a function that starts
    // the coroutine.
    connect(hideFiles, &QPushButton::clicked, this,
            [this] { launch([this] { return hideSelectedFiles(); }); });
    QPushButton* hideFolder =
        makeColoredButton(QStringLiteral("Hide Folder"), QStringLiteral("hideFolderButton"),
                          ui::theme::successButtonBackground);
    connect(hideFolder, &QPushButton::clicked, this,
            [this] { launch([this] { return hideSelectedFolder(); }); });
    buttons->addWidget(hideFiles);
    buttons->addWidget(hideFolder);
    layout->addLayout(buttons);
    // An empty registry shows the empty state instead of a list, and m_list is not replaced.
    layout->addWidget(m_registry.empty() ? hiddenFilesList::emptyState() : buildList(), 1);
    // The whole body, buttons and list included, is disabled while the runner reports busy.
    content->setEnabled(!m_actions.isBusy());
}

QWidget* HiddenFilesPage::buildList() {
    // The new list gets the picked rows to reselect, and its callback routes stored paths to
    // restore.
    QListWidget* list =
        hiddenFilesList::build(m_registry, m_picked, this,
                               [this](const QStringList& storedPaths) { restore(storedPaths); });
    // Kept so the next render can read which rows are picked.
    m_list = list;
    return list;
}

} // namespace selvarin::screens
