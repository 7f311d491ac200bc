#include "screens/hidden/HiddenFilesPage.h"

#include "screens/common/ElidedLabel.h"
#include "screens/common/OutcomeReport.h"
#include "screens/common/PageParts.h"
#include "screens/common/ScreenText.h"
#include "screens/common/StopWhenGone.h"
#include "services/hidden/FolderTree.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/base/PathText.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "ui/AppBar.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/PromptContent.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Icons.h"
#include "ui/look/Theme.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::screens {

namespace {

constexpr int nameLineWidth = 320;
// The counters say where a run stands; the indicator only shows that it is alive. (A measured
// progress dialog that is modal also runs the event loop inside each update.)
constexpr double spinner = -1;
QLabel* lockIconLabel(int size) {
    auto* label = new QLabel;
    label->setPixmap(
        ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, ui::theme::accentLine, size));
    return label;
}

QString elided(const QString& text, int width) {
    return QFontMetrics(QFont()).elidedText(text, Qt::ElideMiddle, width);
}

// The user sees where the run stands, not how far one move has gone.
void ignoreProgress(double) {}

struct HidingCount {
    int hidden = 0;
    int failed = 0;
};

// Hides files as one batch. Once the page is gone (a logout), no new move starts unseen.
QCoro::Task<HidingCount> hideBatch(QObject* page, services::HiddenFilesService& service,
                                   QStringList files, std::function<void(qsizetype)> onFilesDone) {
    QCoro::Task<std::vector<services::HiddenFileOutcome>> hide =
        service.hideFiles(std::move(files), std::move(onFilesDone), stopWhenGone(page));
    const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(hide);
    // The service has written each failure to the console already.
    const auto hidden = std::count_if(outcomes.begin(), outcomes.end(),
                                      [](const auto& outcome) { return outcome.done(); });
    co_return HidingCount{static_cast<int>(hidden),
                          static_cast<int>(std::ssize(outcomes) - hidden)};
}

QLabel* smallText(QLabel* label, const QString& objectName);

QLabel* smallLabel(const QString& text, const QString& objectName) {
    return smallText(new QLabel(text), objectName);
}

QLabel* smallText(QLabel* label, const QString& objectName) {
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setStyleSheet(ui::theme::textColorStyle(ui::theme::secondaryText));
    return label;
}

QCoro::Task<QStringList> listFolderTree(QThreadPool* worker, QString folder) {
    const QString storage = services::HiddenFilesService::storageFolder();
    // The storage folder is left out: its files are hidden already, and hiding them again would
    // only chain their registry entries.
    QCoro::Task<QStringList> walk = services::runOnWorker<QStringList>(
        worker, [folder, storage](const services::ProgressReport&) {
            return services::FolderTree::filesUnder(folder, storage);
        });
    co_return co_await std::move(walk);
}

} // namespace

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
    QPointer<ui::Navigator> back = navigator;
    m_layout->addWidget(ui::makeAppBar(QStringLiteral("Hidden Files"), [back] {
        if (back) {
            back->pop();
        }
    }));
    launch([this] { return loadHiddenFiles(); });
}

void HiddenFilesPage::launch(ActionRunner::Action action) {
    // One hide or restore at a time, as the registry's changes must not overlap.
    static_cast<void>(m_actions.launch(std::move(action)));
}

QCoro::Task<void> HiddenFilesPage::loadHiddenFiles() {
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    m_loading = true;
    render();
    QString failure;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFilesOrThrow();
        services::HiddenFilesMap registry = co_await std::move(read);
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
    bool progressShown = false;
    QString failure;
    try {
        QCoro::Task<QStringList> pick =
            prompts.pickFiles(QStringLiteral("Select files to hide"), QString());
        const QStringList files = co_await std::move(pick);
        if (!self || files.isEmpty()) {
            co_return;
        }
        const auto total = files.size();
        const auto showPosition = [&prompts, total](qsizetype position) {
            prompts.showProgress(QStringLiteral("Hiding files..."),
                                 QStringLiteral("Processing: %1 / %2").arg(position).arg(total),
                                 spinner);
        };
        showPosition(0);
        progressShown = true;
        QCoro::Task<HidingCount> hide =
            hideBatch(this, service, files, [self, showPosition](qsizetype filesDone) {
                if (self) {
                    showPosition(filesDone);
                }
            });
        const auto [hidden, failed] = co_await std::move(hide);
        prompts.closeProgress();
        progressShown = false;
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadHiddenFiles();
        co_await std::move(reload);
        if (!self) {
            co_return;
        }
        QString summary = QStringLiteral("Successfully hidden %1 file(s)").arg(hidden);
        if (failed > 0) {
            summary += QStringLiteral(", failed to hide %1 file(s)").arg(failed);
        }
        notify(summary, hidden == 0 ? ui::MessageTone::error : ui::MessageTone::success);
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (progressShown) {
        prompts.closeProgress();
    }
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
        if (!self || folder.isEmpty()) {
            co_return;
        }
        QCoro::Task<bool> check =
            services::runOnWorker<bool>(m_worker, [folder](const services::ProgressReport&) {
                return QFileInfo(folder).isDir();
            });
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
    if (!failure.isEmpty()) {
        logFailure(QStringLiteral("Error selecting folder to hide"), failure);
        if (self) {
            notify(QStringLiteral("Error selecting folder: ") + failure);
        }
        co_return;
    }
    QCoro::Task<void> hide = hideFolderTree(folder);
    co_await std::move(hide);
}

QCoro::Task<void> HiddenFilesPage::hideFolderTree(QString folder) {
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    ui::UserPrompts& prompts = m_prompts;
    qsizetype found = 0;
    qsizetype takenUp = 0;
    QString currentName;
    const auto showState = [&] {
        QString text = found == 0 ? QStringLiteral("Scanning folder...")
                                  : QStringLiteral("Processing: %1 / %2").arg(takenUp).arg(found);
        if (!currentName.isEmpty()) {
            text += QLatin1Char('\n') + elided(currentName, nameLineWidth);
        }
        prompts.showProgress(QStringLiteral("Hiding files in folder..."), text, spinner);
    };
    showState();

    // Two walks, as the first only counts: what the second finds is what gets hidden.
    QStringList files;
    QString listingFailure;
    try {
        QCoro::Task<QStringList> count = listFolderTree(m_worker, folder);
        found = (co_await std::move(count)).size();
        QCoro::Task<QStringList> walk = listFolderTree(m_worker, folder);
        files = co_await std::move(walk);
    } catch (const std::exception& error) {
        listingFailure = errorTextOf(error);
    }
    if (!listingFailure.isEmpty()) {
        logFailure(QStringLiteral("Error scanning directory"), listingFailure);
        files.clear();
    }
    if (!self) {
        co_return;
    }
    // The whole batch is counted before its first move.
    showState();

    QCoro::Task<HidingCount> hide = hideBatch(this, service, files, [&](qsizetype filesDone) {
        if (!self) {
            return;
        }
        takenUp = filesDone;
        currentName = filesDone > 0 ? displayName(files[filesDone - 1]) : QString();
        showState();
    });
    const auto [hidden, failed] = co_await std::move(hide);
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    QCoro::Task<void> reload = loadHiddenFiles();
    co_await std::move(reload);
    if (self) {
        notify(QStringLiteral("Processed %1 files: %2 hidden, %3 failed")
                   .arg(found)
                   .arg(hidden)
                   .arg(failed));
    }
}

QCoro::Task<void> HiddenFilesPage::showHiddenFile(QString storedPath) {
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    ui::UserPrompts& prompts = m_prompts;
    QString name = QStringLiteral("File");
    bool progressShown = false;
    QString failure;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(read);
        for (const auto& [stored, original] : registry) {
            if (stored == storedPath) {
                name = displayName(original);
                break;
            }
        }
        if (!self) {
            co_return;
        }
        prompts.showProgress(QStringLiteral("Restoring file..."), elided(name, 2 * nameLineWidth),
                             spinner);
        progressShown = true;
        QCoro::Task<void> show = service.showFile(storedPath, ignoreProgress);
        co_await std::move(show);
        prompts.closeProgress();
        progressShown = false;
        if (!self) {
            co_return;
        }
        QCoro::Task<void> reload = loadHiddenFiles();
        co_await std::move(reload);
        if (self) {
            notify(QStringLiteral("File restored successfully: ") + name, ui::MessageTone::success);
        }
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (progressShown) {
        prompts.closeProgress();
    }
    logFailure(QStringLiteral("Error showing hidden file"), failure);
    if (self) {
        notify(QStringLiteral("Error restoring file: ") + failure, ui::MessageTone::error);
    }
}

QCoro::Task<void> HiddenFilesPage::showHiddenFiles(QStringList storedPaths) {
    QPointer<HiddenFilesPage> self(this);
    services::HiddenFilesService& service = m_service;
    ui::UserPrompts& prompts = m_prompts;
    using Kind = ui::DialogBlock::Kind;
    QStringList originals;
    for (const QString& storedPath : std::as_const(storedPaths)) {
        QString original = QStringLiteral("File");
        for (const auto& [stored, path] : m_registry) {
            if (stored == storedPath) {
                original = path;
                break;
            }
        }
        originals << original;
    }
    QCoro::Task<bool> ask = prompts.askDialog(
        {QStringLiteral("Restore Files?"),
         {{Kind::text, QStringLiteral("Restore these %1 to where they came from?")
                           .arg(plural(storedPaths.size(), QStringLiteral("file")))},
          {Kind::list, bulleted(originals), 150}},
         QStringLiteral("Restore"),
         QStringLiteral("Cancel"),
         true,
         QStringLiteral("restoreFilesDialog")});
    if (!co_await std::move(ask) || !self) {
        co_return;
    }
    const auto total = storedPaths.size();
    const auto showPosition = [&prompts, originals, total](qsizetype filesDone) {
        QString text = QStringLiteral("Processing: %1 / %2").arg(filesDone).arg(total);
        if (filesDone > 0) {
            text +=
                QLatin1Char('\n') + elided(displayName(originals[filesDone - 1]), nameLineWidth);
        }
        prompts.showProgress(QStringLiteral("Restoring files..."), text, spinner);
    };
    showPosition(0);
    // One batch: the registry is read once and the restored entries dropped in one change.
    QCoro::Task<std::vector<services::HiddenFileOutcome>> show = service.showFiles(
        storedPaths,
        [self, showPosition](qsizetype filesDone) {
            if (self) {
                showPosition(filesDone);
            }
        },
        stopWhenGone(this));
    const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(show);
    QStringList restored;
    QStringList failed;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const QString& original = originals[static_cast<qsizetype>(i)];
        if (outcomes[i].done()) {
            restored << original;
        } else {
            failed << original + QStringLiteral(": ") +
                          QString::fromStdString(outcomes[i].failureText());
        }
    }
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    QCoro::Task<void> reload = loadHiddenFiles();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    if (failed.isEmpty()) {
        notify(QStringLiteral("Restored %1 successfully")
                   .arg(plural(restored.size(), QStringLiteral("file"))),
               ui::MessageTone::success);
        co_return;
    }
    notify(QStringLiteral("Error restoring %1 of %2")
               .arg(failed.size())
               .arg(plural(storedPaths.size(), QStringLiteral("file"))),
           ui::MessageTone::error);
    QCoro::Task<bool> report = prompts.askDialog(outcomeReport(
        QStringLiteral("Restore Results"),
        QStringLiteral("Restored ") + plural(restored.size(), QStringLiteral("file")), restored,
        QStringLiteral("Failed to restore ") + plural(failed.size(), QStringLiteral("file")),
        failed, QStringLiteral("restoreResultsDialog")));
    co_await std::move(report);
}

void HiddenFilesPage::restore(const QStringList& storedPaths) {
    if (storedPaths.size() == 1) {
        const QString storedPath = storedPaths.first();
        launch([this, storedPath] { return showHiddenFile(storedPath); });
    } else if (storedPaths.size() > 1) {
        launch([this, storedPaths] { return showHiddenFiles(storedPaths); });
    }
}

QStringList HiddenFilesPage::restoreTargets(QListWidgetItem* item) const {
    if (m_list == nullptr || item == nullptr) {
        return {};
    }
    const QString own = item->data(Qt::UserRole).toString();
    if (!item->isSelected() || m_list->selectedItems().size() < 2) {
        return {own};
    }
    QStringList selected;
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected()) {
            selected << m_list->item(row)->data(Qt::UserRole).toString();
        }
    }
    return selected;
}

void HiddenFilesPage::notify(const QString& text, ui::MessageTone tone) {
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone);
    }
}

void HiddenFilesPage::render() {
    // Rows picked before a redraw stay picked in the new list, as long as they are listed.
    if (m_list) {
        m_picked.clear();
        for (const QListWidgetItem* item : m_list->selectedItems()) {
            m_picked.insert(item->data(Qt::UserRole).toString());
        }
    }
    // The old body may hold the button whose click led here: it goes once that click is done.
    if (m_content) {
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
    layout->addWidget(m_registry.empty() ? buildEmptyState() : buildList(), 1);
    content->setEnabled(!m_actions.isBusy());
}

QWidget* HiddenFilesPage::buildEmptyState() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("noHiddenFiles"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    QLabel* lock = lockIconLabel(64);
    lock->setObjectName(QStringLiteral("noHiddenFilesIcon"));
    layout->addWidget(lock, 0, Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("No hidden files"));
    title->setObjectName(QStringLiteral("noHiddenFilesTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(smallLabel(QStringLiteral("Select files or folders to hide them"),
                                 QStringLiteral("noHiddenFilesHint")),
                      0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

QWidget* HiddenFilesPage::buildList() {
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("hiddenFilesList"));
    // Ctrl and Shift pick several rows; a restore button of a picked row restores them all.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = list;
    for (const auto& [stored, original] : m_registry) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("hiddenFileRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 4, 8, 4);
        rowLayout->addWidget(lockIconLabel(24));
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        // A long name or path is cut in the middle, where it differs least from its neighbours,
        // and shown whole in the tooltip; the list never scrolls sideways.
        auto* title = new ElidedLabel(displayName(original), Qt::ElideMiddle);
        title->setObjectName(QStringLiteral("hiddenFileName"));
        text->addWidget(title);
        text->addWidget(smallText(new ElidedLabel(original, Qt::ElideMiddle),
                                  QStringLiteral("hiddenFilePath")));
        rowLayout->addLayout(text, 1);
        auto* restoreButton = new QToolButton;
        restoreButton->setObjectName(QStringLiteral("restoreButton"));
        restoreButton->setIcon(
            QIcon(ui::drawScreenIcon(ui::ScreenIcon::eye, ui::theme::accentLine, 48)));
        restoreButton->setIconSize(QSize(24, 24));
        restoreButton->setToolTip(QStringLiteral("Restore File"));
        restoreButton->setAccessibleName(QStringLiteral("Restore File"));
        restoreButton->setAutoRaise(true);
        rowLayout->addWidget(restoreButton);
        auto* item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, stored);
        item->setSelected(m_picked.contains(stored));
        connect(restoreButton, &QToolButton::clicked, this,
                [this, item] { restore(restoreTargets(item)); });
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list->setItemWidget(item, row);
    }
    // A click anywhere on a row restores its file, as its button does; with Ctrl or Shift it
    // only picks rows.
    connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if ((QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ==
            0) {
            restore({item->data(Qt::UserRole).toString()});
        }
    });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(key, list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this, list] { restore(restoreTargets(list->currentItem())); });
    }
    return list;
}

} // namespace selvarin::screens
