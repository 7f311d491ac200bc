// Test main for suites that need a Qt event loop. Listing tests (done by CMake at build time,
// without a display) must not create the application.
#ifdef SELVARIN_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include "support/TemporaryHome.h"

#include <QDir>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Work a test leaves queued (a coroutine resuming after its dialog closed, a deferred delete)
// runs before the next test starts, so it neither leaks at exit nor runs in the wrong test.
class DrainEventsAfterEachTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A home of this run's own.
    QTemporaryDir home;
    selvarin::testing::useTemporaryHome(home.path());
    TestApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    return RUN_ALL_TESTS();
}
