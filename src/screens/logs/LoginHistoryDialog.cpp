/*
 * Shows the login history file as a list with the newest entry first, after loading it off the
 * user-interface thread. view loads the rows on the given pool and reports in the message bar when
 * the file is absent, empty or unreadable; otherwise it opens the dialog over the navigator. The
 * constructor renders each row by its kind: only real logins get the person icon, while invalid
 * and corrupted rows show a fixed text.
 */
#include "screens/logs/LoginHistoryDialog.h"

#include "ui/look/Icons.h"

#include "screens/common/ScreenText.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Invalid and corrupted rows get fixed texts, and a corrupted one also prints its problem to the
// console. A login row with no timestamp passes "Unknown time" through formatTimestamp instead of
// dropping the time line.
QString rowText(const services::LoginHistoryRow& row) {
    switch (row.kind) {
    case services::LoginHistoryRow::Kind::invalid:
        return QStringLiteral("Invalid entry");
    case services::LoginHistoryRow::Kind::corrupted:
        printLine("Error rendering history item: " + row.problem.toStdString());
        return QStringLiteral("Error: corrupted entry");
    case services::LoginHistoryRow::Kind::login:
        break;
    }
    return QStringLiteral("User: %1\nTime: %2")
        .arg(row.userName, services::LoginHistory::formatTimestamp(
                               row.timestamp.value_or(QStringLiteral("Unknown time"))));
}

// A bar destroyed while the load was awaited is skipped silently.
void showMessage(const QPointer<ui::MessageBar>& messageBar, const QString& text) {
    if (messageBar) {
        messageBar->showMessage(text);
    }
}

} // namespace

LoginHistoryDialog::LoginHistoryDialog(const std::vector<services::LoginHistoryRow>& rows,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("loginHistoryDialog"));
    setWindowTitle(QStringLiteral("Login History"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("loginHistoryList"));
    list->setFixedHeight(300);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->setIconSize(QSize(24, 24));
    const QIcon person(ui::drawScreenIcon(ui::ScreenIcon::person, ui::theme::accentLine, 48));
    // Reverse iteration turns the file's oldest-first order into newest at the top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        auto* item = new QListWidgetItem(rowText(*row), list);
        if (row->kind == services::LoginHistoryRow::Kind::login) {
            item->setIcon(person);
        }
    }
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    // Close accepts; view ignores the result either way.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());
}

// Both widgets are held as QPointers since either may be destroyed during the load. The navigator
// is checked only once rows exist, so the "no history" messages still appear without it.
QCoro::Task<void> LoginHistoryDialog::view(QThreadPool* records, ui::Navigator* navigator,
                                           ui::MessageBar* messageBar) {
    const QPointer<ui::Navigator> screen(navigator);
    const QPointer<ui::MessageBar> bar(messageBar);
    QString failure;
    try {
        const QString path = services::LoginHistory::file();
        printLine("Reading login history from: " + path.toStdString());
        QCoro::Task<std::optional<std::vector<services::LoginHistoryRow>>> load =
            services::LoginHistory::load(records, path);
        const std::optional<std::vector<services::LoginHistoryRow>> rows = co_await std::move(load);
        // nullopt means there is no file, while an empty vector means a file with no rows; each
        // case gets its own message.
        if (!rows) {
            printLine("Login history file does not exist");
            showMessage(bar, QStringLiteral("No login history available"));
            co_return;
        }
        printLine("Successfully read " + std::to_string(rows->size()) + " history entries");
        if (rows->empty()) {
            printLine("Login history is empty");
            showMessage(bar, QStringLiteral("No login history entries available"));
            co_return;
        }
        if (!screen) {
            co_return;
        }
        auto* dialog = new LoginHistoryDialog(*rows, screen);
        screen->track(dialog);
        ui::rejectOnOutsideClick(dialog, screen);
        co_await ui::openAndAwait(dialog);
        // Every normal path returns inside the try, so the lines after the catch run only after an
        // exception.
        co_return;
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    logFailure(QStringLiteral("Error viewing login history"), failure);
    showMessage(bar, QStringLiteral("Error displaying login history"));
}

} // namespace selvarin::screens
