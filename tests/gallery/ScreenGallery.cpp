/*
 * Builds each of the program's screens and dialogs on a throwaway window with sample data, so
 * tests can inspect and draw them. GalleryStage owns a Parts bundle: a temporary folder, services
 * backed by a preferences file in it, a page host with navigator and message bar, prompts and
 * session controls. Each Scene's show lambda uses that bundle to push a page or open a dialog,
 * then returns the widget on top. Dialogs opened by a flow are found afterwards by
 * visibleTopDialog, settle waits until loading indicators are hidden, and renderScene paints the
 * window and that dialog into one image.
 */
#include "gallery/ScreenGallery.h"

#include "app/AppSessionControls.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "records/PreferencesStore.h"
#include "screens/autoencryption/AutoEncryptionPage.h"
#include "screens/autoencryption/FolderKeyDialog.h"
#include "screens/autoencryption/WatchLogDialog.h"
#include "screens/browser/DeleteFileDialog.h"
#include "screens/browser/EncryptedFilesPage.h"
#include "screens/browser/viewer/FileViewerDialog.h"
#include "screens/browser/viewer/PlaintextPreview.h"
#include "screens/entry/AgreementPage.h"
#include "screens/entry/LoginPage.h"
#include "screens/entry/PasswordDialog.h"
#include "screens/flows/EncryptFilesFlow.h"
#include "screens/hidden/HiddenFilesPage.h"
#include "screens/home/AutoLogoutDialog.h"
#include "screens/home/HomePage.h"
#include "screens/logs/ActivityLogDialog.h"
#include "screens/logs/LoginHistoryDialog.h"
#include "screens/reset/ResetAppDataDialog.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/files/OpenedPlaintextFiles.h"
#include "services/hidden/HiddenFilesService.h"
#include "support/PageHost.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"
#include "ui/dialogs/WidgetPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPainter>

#include <filesystem>

namespace selvarin::testing {

namespace {

// Long enough to show how a screen copes with a name it cannot show whole.
const QString longName = QStringLiteral(
    "Quarterly report of the northern region with every appendix, the auditors' remarks and "
    "the board's answers, final version 3.pdf");

// The dialog a scene opened: the visible top-level dialog, once a flow has shown it.
QWidget* visibleTopDialog() {
    QWidget* found = nullptr;
    // Polls for up to ten seconds and drops the result, because a timeout simply leaves found
    // null, which acrossScenes reports as nothing shown.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Keeps the last visible dialog in Qt's top-level list, so when several are open the
            // one returned depends on that list's order.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible()) {
                    found = widget;
                }
            }
            return found != nullptr;
        },
        10'000));
    return found;
}

// Fills the file with size copies of 'x', so the size is exact in bytes; 48'000 gives a
// 48,000-byte file. Returns the full path inside the stage's temporary folder.
std::string writeSample(const TempDir& folder, const QString& name, qint64 size) {
    const std::string path = folder.file(name.toStdString());
    writeFile(path, std::string(static_cast<std::size_t>(size), 'x'));
    return path;
}

} // namespace

// Member order matters, since members are built in declaration order: folder comes first so
// services can place preferences.ini in it, host comes before prompts, which take its navigator
// and message bar, and session reads settings from services. Destruction runs in reverse, so the
// folder goes last.
struct GalleryStage::Parts {
    TempDir folder;
    TestServices services{folder.file("preferences.ini")};
    services::OpenedPlaintextFiles openedFiles;
    services::ActivityLog activityLog;
    PageHost host;
    ui::WidgetPrompts prompts{host.navigator, host.messageBar};
    app::AppSessionControls session{services.services.settings()};

    // Returns the page with its concrete type, so a scene can go on calling it after the navigator
    // has it.
    template <typename Page> Page* push(Page* page) {
        host.navigator->push(page);
        return page;
    }

    // Each call builds a fresh home page for the user name Alex, with a factory that returns a
    // bare QWidget, and pushes it onto the navigator.
    screens::HomePage* home() {
        return push(new screens::HomePage(QStringLiteral("Alex"), services.services, openedFiles,
                                          activityLog, host.navigator, host.messageBar, prompts,
                                          session, [] { return new QWidget; }));
    }

    // Writes a plain sample, encrypts it with a fixed key and deletes the plaintext, so only the
    // sealed copy remains; its path is returned. The empty braces pass encryptFile's second
    // argument default-constructed.
    QString container(const QString& name, qint64 size) {
        const std::string plain = writeSample(folder, name, size);
        const std::string sealed =
            engine::AdvancedEncryptionService::encryptFile(plain, {}, "sample key");
        std::filesystem::remove(plain);
        return QString::fromStdString(sealed);
    }
};

// A dialog over the home screen, opened as the program opens its dialogs: on the navigator,
// which dims the window behind it.
namespace {

// Pushes a home page first so the dialog has the usual screen behind it. It builds the dialog with
// the navigator as parent, marks it delete-on-close so the stage destructor's close frees it, and
// lets the navigator track it before it is shown.
template <typename Make> QWidget* showDialog(GalleryStage& stage, Make make) {
    stage.parts().home();
    ui::Navigator* navigator = stage.parts().host.navigator;
    QDialog* dialog = make(static_cast<QWidget*>(navigator));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    dialog->show();
    return dialog;
}

} // namespace

// Every Parts member exists before the window is resized, so scenes start with the full bundle;
// the layout tests pass sizes such as 400x400 and 800x600.
GalleryStage::GalleryStage(QSize windowSize)
    : m_parts(std::make_unique<Parts>()) {
    m_parts->host.window.resize(windowSize);
}

// Runs before m_parts is destroyed, so dialogs the scenes opened are closed, and the
// delete-on-close ones freed, while the navigator, prompts and services they use still exist.
GalleryStage::~GalleryStage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible()) {
            widget->close();
        }
    }
}

QWidget& GalleryStage::window() {
    return m_parts->host.window;
}

void GalleryStage::settle() {
    const auto quiet = [] {
        for (QWidget* widget : QApplication::allWidgets()) {
            const QString name = widget->objectName();
            // Matches by object name across every widget, hidden ones included, and only a visible
            // one keeps the poll going; a loading indicator anywhere in the application counts.
            if ((name == QLatin1String("loadingIndicator") ||
                 name == QLatin1String("busyDialog")) &&
                widget->isVisible()) {
                return false;
            }
        }
        return true;
    };
    // A screen still loading after that is shown as it is; the checks then report it.
    static_cast<void>(QTest::qWaitFor(quiet, 20'000));
    // Returns only after afterPostedEvents, whose result is ignored like the poll's, so checks and
    // grabs see the screen after its last queued updates.
    static_cast<void>(afterPostedEvents());
}

// Size defaults to 1000 bytes in the header; the path is returned as a QString for the Qt-facing
// services.
QString GalleryStage::sampleFile(const QString& name, qint64 size) {
    return QString::fromStdString(writeSample(m_parts->folder, name, size));
}

std::vector<Scene> galleryScenes() {
    using namespace screens;
    using namespace services;
    using Stage = GalleryStage;
    // Scene names label problem reports, and the home-screen test finds its scene by the name
    // home. Each lambda works only on the stage it is given and returns either the window or the
    // dialog it opened.
    return {
        {QStringLiteral("agreement"),
         [](Stage& stage) -> QWidget* {
             auto& parts = stage.parts();
             parts.push(new AgreementPage(parts.services.services.settings(), parts.host.navigator,
                                          parts.host.messageBar, [] { return new QWidget; }));
             return &stage.window();
         }},
        {QStringLiteral("login"),
         [](Stage& stage) -> QWidget* {
             auto& parts = stage.parts();
             parts.push(new LoginPage(parts.services.services, parts.session,
                                      [](const QString&) { return new QWidget; }));
             return &stage.window();
         }},
        {QStringLiteral("home"),
         [](Stage& stage) -> QWidget* {
             stage.parts().home();
             return &stage.window();
         }},
        {QStringLiteral("encrypt-flow"),
         [](Stage& stage) -> QWidget* {
             // Starts the encrypt flow from the home page and returns whichever dialog the flow
             // has put up, not the page itself.
             HomePage* home = stage.parts().home();
             encryptSelectedFiles(stage.parts().services.services, stage.parts().activityLog,
                                  stage.parts().prompts, home);
             return visibleTopDialog();
         }},
        {QStringLiteral("browser"),
         [](Stage& stage) -> QWidget* {
             auto& parts = stage.parts();
             // Three containers, of 48,000, 12,000 and 3,000 bytes, the last under the long name,
             // are registered before the page is built, so it lists them when it loads; settle
             // waits for that load.
             for (const auto& [name, size] :
                  {std::pair{QStringLiteral("Holiday photos.zip"), 48'000},
                   std::pair{QStringLiteral("Budget 2027.xlsx"), 12'000},
                   std::pair{longName, 3'000}}) {
                 parts.services.services.manuallyEncryptedFiles().add(parts.container(name, size));
             }
             parts.push(new EncryptedFilesPage(parts.services.services, parts.openedFiles,
                                               parts.host.navigator, parts.prompts));
             stage.settle();
             return &stage.window();
         }},
        {QStringLiteral("auto-encryption"),
         [](Stage& stage) -> QWidget* {
             auto& parts = stage.parts();
             auto& service = parts.services.services.autoEncryption();
             // The stage's own temporary folder becomes the folder added under a fixed key, and
             // finish is called on addFolder's result before the page is built, so the folder is
             // already listed when the page loads.
             const QString folder = QString::fromStdString(parts.folder.path().string());
             finish(service.addFolder(folder, QStringLiteral("sample key")));
             parts.push(new AutoEncryptionPage(parts.services.services, parts.host.navigator,
                                               parts.host.messageBar, parts.prompts));
             stage.settle();
             return &stage.window();
         }},
        {QStringLiteral("hidden-files"),
         [](Stage& stage) -> QWidget* {
             auto& parts = stage.parts();
             auto& service = parts.services.services.hiddenFiles();
             // Each sample uses the default 1000-byte size and is hidden one at a time, each
             // finished before the next begins.
             for (const QString& name : {QStringLiteral("Passport scan.png"),
                                         QStringLiteral("Tax return 2026.pdf"), longName}) {
                 finish(service.hideFile(stage.sampleFile(name)));
             }
             parts.push(new HiddenFilesPage(parts.services.services, parts.host.navigator,
                                            parts.host.messageBar, parts.prompts));
             stage.settle();
             return &stage.window();
         }},
        {QStringLiteral("activity-log"),
         [](Stage& stage) -> QWidget* {
             // The entry times are now minus 120 s and minus 7200 s, and the same now goes to the
             // dialog, so it always sees entries two minutes and two hours old, whenever the test
             // runs.
             const QDateTime now = QDateTime::currentDateTime();
             std::vector<ActivityLogEntry> entries = {
                 {{QStringLiteral("Encrypted"), QStringLiteral("Hidden")},
                  QStringLiteral("Budget 2027.xlsx"),
                  QStringLiteral("/home/alex/Documents/Budget 2027.xlsx"),
                  now.addSecs(-120),
                  {},
                  {},
                  {}},
                 {{QStringLiteral("Decrypted")},
                  longName,
                  QStringLiteral("/home/alex/") + longName,
                  now.addSecs(-7200),
                  {},
                  {},
                  {}},
             };
             // The maker captures entries by reference, and showDialog calls it at once, while
             // entries is still in scope.
             return showDialog(stage, [&](QWidget* parent) {
                 return new ActivityLogDialog(entries, parent, now);
             });
         }},
        {QStringLiteral("login-history"),
         [](Stage& stage) -> QWidget* {
             // Two login rows for the same user, with their timestamps given as text in ISO form.
             std::vector<LoginHistoryRow> rows = {
                 {LoginHistoryRow::Kind::login,
                  QStringLiteral("Alex"),
                  QStringLiteral("2026-12-14T09:12:44"),
                  {}},
                 {LoginHistoryRow::Kind::login,
                  QStringLiteral("Alex"),
                  QStringLiteral("2026-12-15T08:03:10"),
                  {}},
             };
             return showDialog(
                 stage, [&](QWidget* parent) { return new LoginHistoryDialog(rows, parent); });
         }},
        {QStringLiteral("reset-app-data"),
         [](Stage& stage) -> QWidget* {
             return showDialog(
                 stage, [](QWidget* parent) { return new ResetAppDataDialog(parent, true); });
         }},
        {QStringLiteral("auto-logout-settings"),
         [](Stage& stage) -> QWidget* {
             HomePage* home = stage.parts().home();
             // Opens the settings through the same function the program uses, with the home page,
             // message bar and session, then finds the dialog it showed.
             openAutoLogoutSettings(home, stage.parts().host.messageBar, stage.parts().session);
             return visibleTopDialog();
         }},
        {QStringLiteral("return-to-login"),
         [](Stage& stage) -> QWidget* {
             HomePage* home = stage.parts().home();
             // Clicks the home page's button, found by object name, so the dialog shown is the one
             // that button opens; the scene relies on a button of that name existing.
             home->findChild<QAbstractButton*>(QStringLiteral("returnToLoginButton"))->click();
             return visibleTopDialog();
         }},
        {QStringLiteral("account-password"),
         [](Stage& stage) -> QWidget* {
             // Parented directly to the stage window, with no home page pushed behind it.
             showChangePasswordDialog(stage.parts().services.services.accounts(), &stage.window());
             return visibleTopDialog();
         }},
        {QStringLiteral("wrong-key"),
         [](Stage& stage) -> QWidget* {
             // The checker coroutine returns a default KeyCheckOutcome at once. The scene only
             // shows the prompt with its attempts warning and never submits a key.
             ui::CheckedKeyRequest request;
             request.title = QStringLiteral("Enter Decryption Key");
             request.text = QStringLiteral("Enter the key to decrypt 2 files");
             request.attemptsWarning = QStringLiteral("Failed attempts: 1/3 (2 remaining)");
             request.fieldLabel = QStringLiteral("Decryption Key");
             stage.parts().prompts.askCheckedKey(request,
                                                 [](QString) -> QCoro::Task<ui::KeyCheckOutcome> {
                                                     co_return ui::KeyCheckOutcome{};
                                                 });
             return visibleTopDialog();
         }},
        {QStringLiteral("results"),
         [](Stage& stage) -> QWidget* {
             using Kind = ui::DialogBlock::Kind;
             ui::DialogContent content;
             content.title = QStringLiteral("Encryption Complete");
             // The list block joins two result lines with a newline, the second built from the
             // long name twice, so the dialog must lay out an overlong line inside a list.
             content.blocks = {
                 {Kind::success, QStringLiteral("Successfully encrypted 2 files:"), 0},
                 {Kind::list,
                  QStringLiteral("✓ Budget 2027.xlsx → Budget 2027.xlsx.encrypted\n✓ ") + longName +
                      QStringLiteral(" → ") + longName + QStringLiteral(".encrypted"),
                  100},
             };
             content.acceptText = QStringLiteral("OK");
             stage.parts().prompts.askDialog(content);
             return visibleTopDialog();
         }},
        {QStringLiteral("progress"),
         [](Stage& stage) -> QWidget* {
             // The fraction 0.4 and the label 40.0% are passed separately and only agree because
             // they were written to match.
             stage.parts().prompts.showFileProgress(
                 QStringLiteral("Encrypting Files"),
                 {QStringLiteral("File 2 of 3"), longName, QStringLiteral("40.0%"), 0.4});
             return visibleTopDialog();
         }},
        {QStringLiteral("folder-key"),
         [](Stage& stage) -> QWidget* {
             return showDialog(stage, [](QWidget* parent) {
                 return new FolderKeyDialog(
                     QStringLiteral("/home/alex/Documents/Projects/") + longName, parent);
             });
         }},
        {QStringLiteral("watch-log"),
         [](Stage& stage) -> QWidget* {
             const QStringList lines = {
                 QStringLiteral("[2026-12-15 08:04:11] Encrypted: /home/alex/Inbox/") + longName,
                 QStringLiteral("[2026-12-15 08:05:02] Encrypted: /home/alex/Inbox/notes.txt"),
             };
             return showDialog(stage,
                               [&](QWidget* parent) { return new WatchLogDialog(lines, parent); });
         }},
        {QStringLiteral("delete-file"),
         [](Stage& stage) -> QWidget* {
             return showDialog(stage, [](QWidget* parent) {
                 return new DeleteFileDialog(longName + QStringLiteral(".encrypted"), parent);
             });
         }},
        {QStringLiteral("file-viewer"),
         [](Stage& stage) -> QWidget* {
             // PlaintextPreview::of reads the bytes through a span over text, so text must outlive
             // that call; the dialog gets the byte count separately from text.size().
             const QByteArray text = QByteArrayLiteral(
                 "Minutes of the board meeting\n\nPresent: all members.\nThe budget for 2027 "
                 "was approved as proposed.\n");
             const auto preview = PlaintextPreview::of(
                 std::span(reinterpret_cast<const std::uint8_t*>(text.constData()),
                           static_cast<std::size_t>(text.size())));
             return showDialog(stage, [&](QWidget* parent) {
                 return new FileViewerDialog(QStringLiteral("Board minutes.txt"), text.size(),
                                             preview, parent);
             });
         }},
    };
}

// When top is a separate dialog, both geometries are united so a dialog that sticks out of the
// window is not cut off, and each grab is drawn at its offset from the union's corner. For a
// window at (100,100) 800x600 and a dialog at (150,50) 400x300, the area is (100,50) 800x650, with
// the window drawn at (0,50) and the dialog at (50,0).
QImage renderScene(QWidget& window, QWidget* top) {
    const qreal scale = window.devicePixelRatioF();
    QRect area = window.geometry();
    if (top != nullptr && top != &window) {
        area = area.united(top->geometry());
    }
    // Sized in device pixels; setDevicePixelRatio lets the painter work in logical coordinates,
    // and parts covered by neither grab stay transparent.
    QImage image((area.size() * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
    if (top != nullptr && top != &window) {
        painter.drawPixmap(top->geometry().topLeft() - area.topLeft(), top->grab());
    }
    return image;
}

} // namespace selvarin::testing
