// Lists many containers in the Encrypted Files screen on the offscreen platform and reports how
// much the process grew, how long until the first rows were painted and until every row was
// listed, the longest time the event loop was held up, the slowest step of scrolling through
// the whole list, and whether anything opened the listed files (the list must not).
//
//   browser_list_bench <empty folder> [containers, default 10000] [screenshot.png]

#include "records/PreferencesStore.h"
#include "screens/browser/EncryptedFilesPage.h"
#include "screens/browser/list/EncryptedFilesModel.h"
#include "screens/browser/list/EncryptedFilesView.h"
#include "services/AppServices.h"
#include "services/files/ManuallyEncryptedFiles.h"
#include "services/files/OpenedPlaintextFiles.h"
#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Theme.h"

#include "LoopMonitor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

#include <sys/inotify.h>
#include <unistd.h>

using namespace selvarin;

namespace {

// Reads the process's resident size from /proc/self/status: it drops the six characters of
// "VmRSS:", trims, and takes the first space-separated token, so "VmRSS:   123456 kB" gives
// 123456. It returns -1 when the file cannot be opened or the line is absent.
long rssKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// The benchmark asks the user nothing: every question is declined.
class NoUser final : public ui::UserPrompts {
public:
    // Each coroutine finishes at once with false, an empty value or nullopt, so any flow on the
    // page that asks is declined without waiting.
    QCoro::Task<bool> askYesNo(QString, QString, QString, QString) override { co_return false; }
    QCoro::Task<QStringList> pickFiles(QString, QString) override { co_return {}; }
    QCoro::Task<QString> pickFolder(QString) override { co_return {}; }
    QCoro::Task<void> showInformation(QString, QString) override { co_return; }
    // Messages go to stderr so they show in the benchmark's output; showToneMessage forwards here
    // and drops the tone and the number.
    void showMessage(QString text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void showProgress(QString, QString, double) override {}
    void closeProgress() override {}
    QCoro::Task<bool> askDialog(ui::DialogContent) override { co_return false; }
    void showToneMessage(QString text, ui::MessageTone, int) override { showMessage(text); }
    QCoro::Task<std::optional<QString>> askNewKey(QString, QString, QString,
                                                  ui::KeyPairCheck) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askCheckedKey(ui::CheckedKeyRequest,
                                                      ui::KeyCheck) override {
        co_return std::nullopt;
    }
    void showFileProgress(QString, ui::FileProgressView) override {}
    void showBusy(QString, QString) override {}
    void closeBusy() override {}
    QCoro::Task<std::optional<QString>> askRequiredKey(QString, QString, QString,
                                                       QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<QString> pickFile(QString, QString) override { co_return {}; }
    QCoro::Task<QString> pickSaveFile(QString, QString) override { co_return {}; }
};

// Notes when the list's viewport is first painted with rows in it.
class FirstPaint final : public QObject {
public:
    // Holds a reference, so the clock must outlive this filter; main declares the clock first.
    explicit FirstPaint(const QElapsedTimer& clock)
        : m_clock(clock) {}
    // Milliseconds on the clock at the first paint that had rows; empty until then.
    std::optional<qint64> at;

protected:
    // Installed on the viewport, whose parent is the item view; paints while the model has no rows
    // are skipped, and only the first counting one is recorded. Returning false lets every paint
    // go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!at && event->type() == QEvent::Paint) {
            auto* viewport = qobject_cast<QWidget*>(watched);
            auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parent()) : nullptr;
            if (view != nullptr && view->model()->rowCount() > 0) {
                at = m_clock.elapsed();
            }
        }
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};

// Creates the folder and count files, each holding the 15 bytes "not a container", and returns
// their paths in creation order. Any failed open or short write ends the process with status 2; a
// count of zero or less gives an empty list.
QStringList makeContainers(const QString& folder, int count) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Names as long as real ones; the content is never read by the list.
        const QString path = QStringLiteral("%1/quarterly-report-%2-final-version.docx.encrypted")
                                 .arg(folder)
                                 .arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("not a container") != 15) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(2);
        }
        paths << path;
    }
    return paths;
}

// Opens of files in folder since the watch began (the folder's own opens are not counted).
int fileOpens(int inotify) {
    int opens = 0;
    // Aligned so the cast to inotify_event is aligned; one read can return many events.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(inotify, buffer, sizeof buffer);
        if (length <= 0) {
            return opens;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && (event->mask & IN_ISDIR) == 0) {
                ++opens;
            }
            // Each record is the fixed header plus len name bytes, padding included: with a
            // 16-byte header and len 32, the next record starts 48 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, and only when unset, so a platform given in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ui::applyDarkTheme(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_list_bench <empty folder> [containers] [png]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for text that is not a number, which lists no containers.
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const QString screenshot = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    records::PreferencesStore store(work + QStringLiteral("/prefs.ini"));
    services::AppServices services(store);
    services::OpenedPlaintextFiles openedFiles;

    const QString folder = work + QStringLiteral("/containers");
    // Registering each path is what makes the page list them.
    for (const QString& path : makeContainers(folder, count)) {
        services.manuallyEncryptedFiles().add(path);
    }

    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new ui::Navigator(&window);
    layout->addWidget(navigator);
    // A first screen is pushed so the page under test arrives as a second one; the 200 ms wait
    // lets the window show before anything is measured.
    navigator->push(new QLabel(QStringLiteral("home")));
    window.show();
    QTest::qWait(200);
    NoUser user;

    // The watch starts after makeContainers, so the writes that created the files are not counted,
    // and before the page exists, so every open by the page is.
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), IN_OPEN);
    // Taken after setup, so the growth covers the page and its listing only.
    const long before = rssKilobytes();

    QElapsedTimer clock;
    FirstPaint firstPaint(clock);
    LoopMonitor monitor;
    monitor.start();
    // The clock starts just before the page is built, so both times include building and pushing
    // it.
    clock.start();
    auto* page = new screens::EncryptedFilesPage(services, openedFiles, navigator, user);
    // The filter goes in before the push, so the very first paint is seen.
    page->list().viewport()->installEventFilter(&firstPaint);
    navigator->push(page);
    screens::EncryptedFilesModel& model = page->model();
    // listed is true only when a paint with rows, all count rows and the end of filling have all
    // happened within 120 s; this is also what lets the later *firstPaint.at read a value.
    const bool listed = QTest::qWaitFor(
        [&] { return firstPaint.at && model.rowCount() == count && !model.isFilling(); }, 120'000);
    const qint64 allRows = clock.elapsed();
    QTest::qWait(500); // the shown rows' statuses arrive
    // The longest block covers building, listing and the 500 ms after.
    const qint64 loadBlock = monitor.stop();
    if (!listed) {
        std::fprintf(stderr, "the list did not show %d rows\n", count);
        return 1;
    }

    // Through the whole list in twenty steps, each painted before the next.
    QScrollBar* bar = page->list().verticalScrollBar();
    qint64 slowestStep = 0;
    // Each step sets maximum*step/20: with a maximum of 200000, step 7 sets 70000 and step 20 sets
    // the maximum itself.
    for (int step = 1; step <= 20; ++step) {
        QElapsedTimer stepClock;
        stepClock.start();
        bar->setValue(bar->maximum() * step / 20);
        // repaint paints at once, so each step's time includes drawing the rows; processEvents
        // then runs the work the scroll queued.
        page->list().viewport()->repaint();
        QCoreApplication::processEvents();
        slowestStep = std::max(slowestStep, stepClock.elapsed());
    }
    // Lets work started by the last step settle before memory is read.
    QTest::qWait(500);
    const long after = rssKilobytes();
    // Opens are read before the screenshot, so only listing and scrolling count.
    const int opens = fileOpens(inotify);
    ::close(inotify);
    if (!screenshot.isEmpty()) {
        // The screenshot shows the top of the list, after 300 ms for the rows to paint.
        bar->setValue(0);
        QTest::qWait(300);
        window.grab().save(screenshot);
    }

    std::printf("rows %d\n", count);
    // For example, 100000 KB before and 151200 KB after with 10000 rows prints a growth of 50.0 MB
    // and 5.1 KB per row.
    std::printf("rss before %ld KB, after %ld KB, growth %.1f MB (%.1f KB per row)\n", before,
                after, (after - before) / 1024.0, double(after - before) / count);
    std::printf("first paint with rows %lld ms, all rows %lld ms\n",
                static_cast<long long>(*firstPaint.at), static_cast<long long>(allRows));
    std::printf("longest event-loop block while listing %lld ms, slowest scroll step %lld ms\n",
                static_cast<long long>(loadBlock), static_cast<long long>(slowestStep));
    std::printf("listed files opened %d times\n", opens);
    return 0;
}
