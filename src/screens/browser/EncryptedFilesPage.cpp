/*
 * Builds the encrypted files screen: an app bar with Manage Keys, Scan Directory and Refresh
 * actions, a stacked body that switches between a busy indicator, an empty notice and a filterable
 * list, and a round browse button floating over the list. Every user action is handed to the
 * EncryptedFilesBrowser as a coroutine flow that the page starts and then leaves to run. The page
 * changes what it shows only in answer to the browser's loadingChanged, filesChanged and
 * keysChanged signals. The list reads through a case-insensitive QSortFilterProxyModel over
 * EncryptedFilesModel, which fetches row statuses through the browser. The constructor ends by
 * showing the loading page and starting the first load.
 */
#include "screens/browser/EncryptedFilesPage.h"

#include "screens/browser/EncryptedFilesBrowser.h"
#include "screens/browser/list/EncryptedFilesModel.h"
#include "screens/browser/list/EncryptedFilesView.h"
#include "screens/common/PageParts.h"
#include "ui/look/Icons.h"

#include "platform/DefaultApplication.h"
#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/Navigator.h"
#include "ui/look/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace selvarin::screens {

namespace {

// Indices into m_body; they are right only because the constructor adds the loading, empty and
// list pages in exactly this order.
enum BodyPage { LoadingPage = 0, EmptyPage = 1, ListPage = 2 };

// Side of the square browse button in pixels. Together with the margin it also sets the list's
// bottom room: 56 + 2 * 16 = 88, so the last row can scroll clear of the button.
constexpr int browseButtonSize = 56;
constexpr int browseButtonMargin = 16;

// A flat (auto-raise) app-bar action whose tooltip doubles as its accessible name. It has no
// parent until a layout adopts it.
QToolButton* actionButton(const QString& name, const QString& tip, const QIcon& icon) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    return button;
}

// Flows end on their own; the page only starts them.
void start(QCoro::Task<void> task) {
    Q_UNUSED(task);
}

} // namespace

// Everything the page creates is parented to the page or to one of its layouts, so it all goes
// when the page does.
EncryptedFilesPage::EncryptedFilesPage(services::AppServices& services,
                                       services::OpenedPlaintextFiles& openedFiles,
                                       ui::Navigator* navigator, ui::UserPrompts& prompts,
                                       std::shared_ptr<platform::DefaultApplication> opener,
                                       QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("encryptedFilesPage"));
    // An empty opener is replaced by the system one, built with the hand-over timing from the
    // services.
    if (!opener) {
        opener = platform::DefaultApplication::system(services.timings().openerHandOver);
    }
    // A child of the page, so it lives as long as the widgets and the model's look-up lambda that
    // captures it.
    m_browser = new EncryptedFilesBrowser(services, openedFiles, navigator, prompts,
                                          std::move(opener), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Back pops only when this page is the navigator's top, so a late click cannot pop another
    // screen.
    QWidget* bar = ui::makeAppBar(QStringLiteral("Encrypted Files"), [this] {
        if (m_navigator != nullptr && m_navigator->top() == this) {
            m_navigator->pop();
        }
    });
    m_manageKeys = actionButton(
        QStringLiteral("manageKeysButton"), QStringLiteral("Manage Keys"),
        QIcon(ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, ui::theme::primaryText, 24)));
    // Stays hidden until keysChanged reports at least one kept key.
    m_manageKeys->hide();
    auto* scan =
        actionButton(QStringLiteral("scanDirectoryButton"), QStringLiteral("Scan Directory"),
                     style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto* refresh = actionButton(QStringLiteral("refreshButton"), QStringLiteral("Refresh"),
                                 style()->standardIcon(QStyle::SP_BrowserReload));
    // The actions are added only when the bar's layout is a box layout; otherwise they are not
    // placed in the bar.
    if (auto* barLayout = qobject_cast<QBoxLayout*>(bar->layout())) {
        barLayout->addWidget(m_manageKeys);
        barLayout->addWidget(scan);
        barLayout->addWidget(refresh);
    }
    layout->addWidget(bar);

    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("body"));
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(makeBusyIndicator(240), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyView"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    auto* openLock = new QLabel;
    openLock->setPixmap(ui::drawScreenIcon(ui::ScreenIcon::openPadlock, ui::theme::mutedIcon, 96));
    emptyLayout->addWidget(openLock, 0, Qt::AlignHCenter);
    auto* none = new QLabel(QStringLiteral("No encrypted files found"));
    none->setObjectName(QStringLiteral("emptyTitle"));
    emptyLayout->addWidget(none, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Encrypt some files first"));
    emptyLayout->addWidget(hint, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(empty);

    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(8, 8, 8, 0);
    // Each edit goes straight to the proxy as a fixed string (no wildcards), matched against names
    // only.
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("filterField"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by name"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("Filter by name"));
    listLayout->addWidget(m_filter);
    m_model = new EncryptedFilesModel(
        // The browser is the page's too and outlives every look-up the model starts.
        [browser = m_browser](QStringList paths) {
            return browser->fileStatuses(std::move(paths));
        },
        this);
    m_filtered = new QSortFilterProxyModel(this);
    m_filtered->setSourceModel(m_model);
    // Matches the file name role only, so typing part of a folder name filters nothing in.
    m_filtered->setFilterRole(EncryptedFilesModel::NameRole);
    m_filtered->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_list = new EncryptedFilesView;
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setAccessibleName(QStringLiteral("Encrypted files"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_filtered);
    m_list->setBottomRoom(browseButtonSize + 2 * browseButtonMargin);
    listLayout->addWidget(m_list, 1);
    m_body->addWidget(listPage);
    layout->addWidget(m_body, 1);

    // A direct child of the page, outside the layout, so it floats over the list;
    // placeBrowseButton positions it on each resize.
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setText(QStringLiteral("+"));
    m_browse->setToolTip(QStringLiteral("Browse for encrypted file"));
    m_browse->setFixedSize(browseButtonSize, browseButtonSize);
    m_browse->setAccessibleName(QStringLiteral("Browse for encrypted file"));
    // A radius of 28, half of the 56-pixel side, makes the button round.
    m_browse->setStyleSheet(
        QStringLiteral("QToolButton { border-radius: 28px; background: %1;"
                       " color: %2; font-size: 24px; }")
            .arg(ui::theme::buttonBackground.name(), ui::theme::primaryText.name()));
    // Kept above its siblings so it paints over the list.
    m_browse->raise();

    // The lambdas capture the raw browser rather than the page; using this as the context object
    // drops the connections when the page goes.
    EncryptedFilesBrowser* browser = m_browser;
    connect(scan, &QToolButton::clicked, this, [browser] { start(browser->scanDirectory()); });
    connect(refresh, &QToolButton::clicked, this,
            [browser] { start(browser->loadEncryptedFiles()); });
    connect(m_filter, &QLineEdit::textChanged, m_filtered,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(m_list, &EncryptedFilesView::viewRequested, this,
            [browser](const QString& path) { start(browser->viewEncryptedFile(path)); });
    connect(m_list, &EncryptedFilesView::deleteRequested, this,
            [browser](const QStringList& paths) { start(browser->deleteEncryptedFiles(paths)); });
    connect(m_manageKeys, &QToolButton::clicked, this, [browser] { start(browser->manageKeys()); });
    connect(m_browse, &QToolButton::clicked, this, [browser] { start(browser->browseForFile()); });
    // The key button shows while the browser holds one key or more and hides again at zero.
    connect(m_browser, &EncryptedFilesBrowser::keysChanged, this,
            [this](int count) { m_manageKeys->setVisible(count > 0); });
    // Entering a load shows the busy page; leaving it lets showFiles choose between the empty page
    // and the list.
    connect(m_browser, &EncryptedFilesBrowser::loadingChanged, this, [this](bool loading) {
        if (loading) {
            m_body->setCurrentIndex(LoadingPage);
        } else {
            showFiles();
        }
    });
    // Changes that arrive during a load are ignored here, since the end of the load calls
    // showFiles anyway.
    connect(m_browser, &EncryptedFilesBrowser::filesChanged, this, [this] {
        if (!m_browser->isLoading()) {
            showFiles();
        }
    });
    m_body->setCurrentIndex(LoadingPage);
    start(m_browser->loadEncryptedFiles());
}

EncryptedFilesPage::~EncryptedFilesPage() = default;

// Syncs the model with the browser's current list, then shows the empty page only when there are
// no files. The text filter lives on the proxy, so a filter that hides every row still shows the
// list page.
void EncryptedFilesPage::showFiles() {
    const QStringList& files = m_browser->files();
    m_model->sync(files);
    m_body->setCurrentIndex(files.isEmpty() ? EmptyPage : ListPage);
}

// The base handler runs first so width() and height() already hold the new size.
void EncryptedFilesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBrowseButton();
}

// Pins the button to the bottom-right corner; for a 400×600 page it moves to (400 − 56 − 16, 600 −
// 56 − 16) = (328, 528).
void EncryptedFilesPage::placeBrowseButton() {
    m_browse->move(width() - m_browse->width() - browseButtonMargin,
                   height() - m_browse->height() - browseButtonMargin);
    m_browse->raise();
}

} // namespace selvarin::screens
