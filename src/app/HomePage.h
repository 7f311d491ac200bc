#pragma once

#include <QWidget>

#include <functional>

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::app {

// The screen a login opens. So far it holds what the session needs: the greeting, the
// auto-logout settings, the return to the login screen, pointer activity that keeps the session
// alive, and resuming folder watching.
class HomePage final : public QWidget {
    Q_OBJECT
public:
    using LoginFactory = std::function<QWidget*()>;
    HomePage(const QString& userName, ui::Navigator* navigator, ui::MessageBar* messageBar,
             LoginFactory makeLoginPage);
    ~HomePage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void checkReturnToLogin();
    void confirmReturnToLogin();

    ui::Navigator* m_navigator;
    ui::MessageBar* m_messageBar;
    LoginFactory m_makeLoginPage;
};

} // namespace selvarin::app
