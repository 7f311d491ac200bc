/*
 * Shows the terms and privacy links, records acceptance, then puts the login page in place.
 * AgreementChecker comes first and shows a spinner. A zero-delay timer then reads the stored
 * agreement and adds either the login page or a new AgreementPage to its stacked layout.
 * AgreementPage's agree stores the acceptance and replaces the navigator's top page with a login
 * page; a failed store leaves the page showing with a message. Both classes build the login page
 * only through the factory they are given.
 */
#include "screens/entry/AgreementPage.h"

#include "AppSettings.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "services/settings/SettingsService.h"
#include "ui/AppBar.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/look/Theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Builds an anchor whose visible text is the escaped address itself, in the theme's accent colour.
QString link(const QString& address) {
    return QStringLiteral("<a style=\"color:%2; text-decoration:underline\" href=\"%1\">%1</a>")
        .arg(address.toHtmlEscaped(), ui::theme::accentText.name());
}

void openIfPossible(const QString& address) {
    // Strict parsing makes a malformed address invalid instead of quietly corrected.
    const QUrl url(address, QUrl::StrictMode);
    // Only a well-formed web address goes to the browser; anything else does nothing.
    if (url.isValid() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
        QDesktopServices::openUrl(url);
    }
}

} // namespace

// Both addresses append a fixed path to websiteAddress().
QString AgreementPage::termsAddress() {
    return websiteAddress() + QStringLiteral("/term-of-use/");
}

QString AgreementPage::privacyAddress() {
    return websiteAddress() + QStringLiteral("/privacy-policy/");
}

AgreementPage::AgreementPage(services::SettingsService& settings, ui::Navigator* navigator,
                             ui::MessageBar* messageBar, PageFactory makeLoginPage)
    : m_settings(settings)
    , m_navigator(navigator)
    , m_messageBar(messageBar)
    , m_makeLoginPage(std::move(makeLoginPage)) {
    setObjectName(QStringLiteral("agreementPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->addWidget(ui::makeAppBar(QStringLiteral("Agreement")));

    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("agreementText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Off, so every activated link goes through openIfPossible instead of straight to the desktop.
    text->setOpenExternalLinks(false);
    text->setText(
        QStringLiteral("<p><b>Please read the following documents carefully before using "
                       "Selvarin:<br></b></p>"
                       "<p><b>Terms of Use: </b>%1</p>"
                       "<p><b>Privacy Policy: </b>%2</p>"
                       "<p><b>By clicking 'I Agree', you acknowledge that you have read, "
                       "understood, and agree to be bound by both the Terms of Use and Privacy "
                       "Policy.</b></p>")
            .arg(link(termsAddress()), link(privacyAddress())));
    connect(text, &QLabel::linkActivated, this, &openIfPossible);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(16, 16, 16, 16);
    innerLayout->addWidget(text);
    innerLayout->addStretch();
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* agreeButton = new QPushButton(QStringLiteral("I Agree"));
    agreeButton->setObjectName(QStringLiteral("agreeButton"));
    connect(agreeButton, &QPushButton::clicked, this, &AgreementPage::agree);
    layout->addWidget(agreeButton, 0, Qt::AlignHCenter);
}

void AgreementPage::agree() {
    try {
        // Only a stored acceptance leads on. When the store fails, the page stays, the error goes
        // to the console and the user may press again.
        m_settings.setAgreed();
    } catch (const engine::EngineError& error) {
        printLine("Error saving agreement: " + error.text());
        m_messageBar->showMessage(QStringLiteral("Error saving agreement. Please try again."));
        return;
    }
    // The navigator's top page is replaced by a newly made login page rather than having one
    // pushed over it.
    m_navigator->replaceTop(m_makeLoginPage());
}

AgreementChecker::AgreementChecker(services::SettingsService& settings, ui::Navigator* navigator,
                                   ui::MessageBar* messageBar, PageFactory makeLoginPage)
    : m_settings(settings)
    , m_layout(new QStackedLayout(this))
    , m_navigator(navigator)
    , m_messageBar(messageBar)
    , m_makeLoginPage(std::move(makeLoginPage)) {
    setObjectName(QStringLiteral("agreementChecker"));
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Loading..."));
    text->setObjectName(QStringLiteral("loadingText"));
    loadingLayout->addWidget(text, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_layout->addWidget(loading);
    // Deferred to the event loop, so the constructor returns with the loading view in place before
    // the settings are read.
    QTimer::singleShot(0, this, &AgreementChecker::checkAgreement);
}

// A failure to read the setting counts as not accepted, so the agreement is shown rather than the
// login.
void AgreementChecker::checkAgreement() {
    bool accepted = false;
    try {
        accepted = m_settings.agreed();
    } catch (const std::exception& error) {
        printLine(std::string("Error in checkAgreement: ") + error.what());
    }
    QWidget* next = accepted
                        ? m_makeLoginPage()
                        : new AgreementPage(m_settings, m_navigator, m_messageBar, m_makeLoginPage);
    // The chosen page joins the loading view in the stack and becomes current; the loading view
    // stays there, hidden.
    m_layout->addWidget(next);
    m_layout->setCurrentWidget(next);
}

} // namespace selvarin::screens
