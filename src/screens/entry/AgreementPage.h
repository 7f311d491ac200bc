#pragma once

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::services {
class SettingsService;
}

namespace selvarin::screens {

using PageFactory = std::function<QWidget*()>;

// The terms of use and the privacy policy, with "I Agree".
class AgreementPage final : public QWidget {
    Q_OBJECT
public:
    AgreementPage(services::SettingsService& settings, ui::Navigator* navigator,
                  ui::MessageBar* messageBar, PageFactory makeLoginPage);

    // The two documents on the maker's web site.
    [[nodiscard]] static QString termsAddress();
    [[nodiscard]] static QString privacyAddress();

private:
    void agree();

    services::SettingsService& m_settings;
    ui::Navigator* m_navigator;
    ui::MessageBar* m_messageBar;
    PageFactory m_makeLoginPage;
};

// Shows "Loading..." until it knows whether the terms were accepted, then the login screen or
// the agreement page in its own place.
class AgreementChecker final : public QWidget {
    Q_OBJECT
public:
    AgreementChecker(services::SettingsService& settings, ui::Navigator* navigator,
                     ui::MessageBar* messageBar, PageFactory makeLoginPage);

private:
    void checkAgreement();

    services::SettingsService& m_settings;
    QStackedLayout* m_layout;
    ui::Navigator* m_navigator;
    ui::MessageBar* m_messageBar;
    PageFactory m_makeLoginPage;
};

} // namespace selvarin::screens
