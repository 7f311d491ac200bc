#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QKeySequence;

namespace selvarin::ui {
class MessageBar;
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::services {
class ActivityLog;
class OpenedPlaintextFiles;
class AppServices;
} // namespace selvarin::services

namespace selvarin::screens {

class SessionControls;

// The screen a login opens and the hub of the program: the encrypt and decrypt flows, the
// screens of encrypted files, auto-encryption and hidden files, the activity log, the login
// history, the auto-logout settings, the reset of application data and the return to the login
// screen.
// Pointer activity over it keeps the session alive; it resumes folder watching when it starts.
class HomePage final : public QWidget {
    Q_OBJECT
public:
    using LoginFactory = std::function<QWidget*()>;
    HomePage(const QString& userName, services::AppServices& services,
             services::OpenedPlaintextFiles& openedFiles, services::ActivityLog& activityLog,
             ui::Navigator* navigator, ui::MessageBar* messageBar, ui::UserPrompts& prompts,
             SessionControls& session, LoginFactory makeLoginPage);
    ~HomePage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The button's keys, shown in its tooltip.
    void addShortcut(QAbstractButton* button, const QKeySequence& keys);
    void checkReturnToLogin();
    void confirmReturnToLogin();
    // Resets the application data, then offers the restart it needs.
    QCoro::Task<void> resetAppData();

    services::AppServices& m_services;
    services::OpenedPlaintextFiles& m_openedFiles;
    services::ActivityLog& m_activityLog;
    ui::Navigator* m_navigator;
    ui::MessageBar* m_messageBar;
    ui::UserPrompts& m_prompts;
    SessionControls& m_session;
    LoginFactory m_makeLoginPage;
};

} // namespace selvarin::screens
