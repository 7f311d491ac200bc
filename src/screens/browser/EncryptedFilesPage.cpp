#include "screens/browser/EncryptedFilesPage.h"

#include "screens/browser/EncryptedFileRow.h"
#include "screens/browser/EncryptedFilesBrowser.h"
#include "ui/Icons.h"

#include "platform/DefaultApplication.h"
#include "ui/AppBar.h"
#include "ui/Navigator.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace selvarin::screens {

namespace {

enum BodyPage { LoadingPage = 0, EmptyPage = 1, ListPage = 2 };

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

EncryptedFilesPage::EncryptedFilesPage(services::AppServices& services,
                                       OpenedPlaintextFiles& openedFiles, ui::Navigator* navigator,
                                       ui::UserPrompts& prompts,
                                       std::shared_ptr<platform::DefaultApplication> opener,
                                       QWidget* parent)
    : QWidget(parent)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("encryptedFilesPage"));
    if (!opener) {
        opener = platform::DefaultApplication::system();
    }
    m_browser = new EncryptedFilesBrowser(services, openedFiles, navigator, prompts,
                                          std::move(opener), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* bar = ui::makeAppBar(QStringLiteral("Encrypted Files"), [this] {
        if (m_navigator != nullptr && m_navigator->top() == this) {
            m_navigator->pop();
        }
    });
    m_manageKeys = actionButton(
        QStringLiteral("manageKeysButton"), QStringLiteral("Manage Keys"),
        QIcon(ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, ui::theme::primaryText, 24)));
    m_manageKeys->hide();
    auto* scan =
        actionButton(QStringLiteral("scanDirectoryButton"), QStringLiteral("Scan Directory"),
                     style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto* refresh = actionButton(QStringLiteral("refreshButton"), QStringLiteral("Refresh"),
                                 style()->standardIcon(QStyle::SP_BrowserReload));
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
    auto* indicator = new QProgressBar;
    indicator->setObjectName(QStringLiteral("loadingIndicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(240);
    loadingLayout->addWidget(indicator, 0, Qt::AlignCenter);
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

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fileList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->addStretch();
    scroll->setWidget(m_rows);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setText(QStringLiteral("+"));
    m_browse->setToolTip(QStringLiteral("Browse for encrypted file"));
    m_browse->setFixedSize(56, 56);
    m_browse->setAccessibleName(QStringLiteral("Browse for encrypted file"));
    m_browse->setStyleSheet(
        QStringLiteral("QToolButton { border-radius: 28px; background: %1;"
                       " color: %2; font-size: 24px; }")
            .arg(ui::theme::buttonBackground.name(), ui::theme::primaryText.name()));
    m_browse->raise();

    EncryptedFilesBrowser* browser = m_browser;
    connect(scan, &QToolButton::clicked, this, [browser] { start(browser->scanDirectory()); });
    connect(refresh, &QToolButton::clicked, this,
            [browser] { start(browser->loadEncryptedFiles()); });
    connect(m_manageKeys, &QToolButton::clicked, this, [browser] { start(browser->manageKeys()); });
    connect(m_browse, &QToolButton::clicked, this, [browser] { start(browser->browseForFile()); });
    connect(m_browser, &EncryptedFilesBrowser::keysChanged, this,
            [this](int count) { m_manageKeys->setVisible(count > 0); });
    connect(m_browser, &EncryptedFilesBrowser::loadingChanged, this, [this](bool loading) {
        if (loading) {
            m_body->setCurrentIndex(LoadingPage);
        } else {
            showFiles();
        }
    });
    connect(m_browser, &EncryptedFilesBrowser::filesChanged, this, [this] {
        if (!m_browser->isLoading()) {
            showFiles();
        }
    });
    m_body->setCurrentIndex(LoadingPage);
    start(m_browser->loadEncryptedFiles());
}

EncryptedFilesPage::~EncryptedFilesPage() = default;

void EncryptedFilesPage::showFiles() {
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QStringList& files = m_browser->files();
    for (int i = 0; i < files.size(); ++i) {
        auto* row = new EncryptedFileRow(files[i]);
        m_rowsLayout->insertWidget(i, row);
        EncryptedFilesBrowser* browser = m_browser;
        connect(row, &EncryptedFileRow::viewRequested, this,
                [browser](const QString& path) { start(browser->viewEncryptedFile(path)); });
        connect(row, &EncryptedFileRow::deleteRequested, this,
                [browser](const QString& path) { start(browser->deleteEncryptedFile(path)); });
        // Each row finds its own status when it is built.
        const QPointer<EncryptedFileRow> target(row);
        [](EncryptedFilesBrowser* browser, QPointer<EncryptedFileRow> target,
           QString path) -> QCoro::Task<void> {
            QCoro::Task<EncryptedFilesBrowser::FileStatus> find = browser->fileStatus(path);
            const EncryptedFilesBrowser::FileStatus status = co_await std::move(find);
            if (target) {
                target->setStatus(status.hidden, status.originalDeleted);
            }
        }(browser, target, files[i]);
    }
    m_body->setCurrentIndex(files.isEmpty() ? EmptyPage : ListPage);
}

void EncryptedFilesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBrowseButton();
}

void EncryptedFilesPage::placeBrowseButton() {
    m_browse->move(width() - m_browse->width() - 16, height() - m_browse->height() - 16);
    m_browse->raise();
}

} // namespace selvarin::screens
