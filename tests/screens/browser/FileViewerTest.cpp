/*
 * Tests how PlaintextPreview classifies decrypted bytes, and the browser's view flow built on it.
 * previewOf turns a test string into a byte span, and a table of small limits lets each case sit
 * just inside or just past a limit. The Viewer fixture starts viewEncryptedFile with a queued key
 * answer. It leaves the coroutine running while the viewer dialog is up, so a test can inspect the
 * dialog, close it and then finish the task. Other tests check that viewing writes no file, that a
 * damaged container shows nothing, and that clearing keys or logging out closes the viewer.
 */
#include "screens/browser/BrowserFixture.h"

#include "screens/browser/viewer/PlaintextPreview.h"

#include "platform/DefaultApplication.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>

using namespace selvarin;
using namespace selvarin::testing;
using screens::EncryptedFilesBrowser;
using screens::PlaintextPreview;

namespace {

std::string pngOf(int width, int height) {
    // A solid red image of the given size, saved as PNG into memory, so image cases need no file
    // on disk.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

PlaintextPreview previewOf(const std::string& content, const PlaintextPreview::Limits& limits) {
    // Reinterprets the string's bytes as unsigned bytes without copying; content must outlive the
    // call.
    return PlaintextPreview::of(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), limits);
}

class Viewer : public BrowserFixture {
protected:
    // The browser is built over the fixture's services, opened files, navigator and prompts, plus
    // the system DefaultApplication.
    EncryptedFilesBrowser browser{services, openedFiles, navigator, prompts,
                                  platform::DefaultApplication::system(std::chrono::seconds(10))};

    // Views the container with the right key and leaves the flow running with its viewer up.
    QCoro::Task<void> startViewing(const QString& container, QWidget*& viewer) {
        prompts.keyAnswers = {QString("right key")};
        // The task is returned unfinished. The caller closes the viewer and then finishes the
        // task.
        QCoro::Task<void> flow = browser.viewEncryptedFile(container);
        viewer = waitForDialog("fileViewerDialog");
        return flow;
    }
};

} // namespace

TEST(PlaintextPreview, DecidesByContentAndLimits) {
    // Small limits keep every case tiny. For example, 20×10 = 200 pixels fits the 400-pixel limit,
    // while 30×20 = 600 does not.
    const PlaintextPreview::Limits small{.textBytes = 16, .imageBytes = 4096, .imagePixels = 400};
    using Kind = PlaintextPreview::Kind;
    // Each case pairs some content with the kind it must be classified as.
    const struct {
        const char* what;
        std::string content;
        Kind kind;
    } cases[] = {
        {"empty", "", Kind::text},
        {"UTF-8",
         "gr\xc3\xbc\xc3\x9f"
         "e\n",
         Kind::text},
        {"a NUL byte", std::string("ab\0cd", 5), Kind::notViewable},
        {"not UTF-8", "caf\xe9", Kind::notViewable},
        {"text beyond its limit", std::string(17, 'a'), Kind::tooLarge},
        {"a multi-byte character across the limit", std::string(15, 'a') + "\xc3\xbc" + "bb",
         Kind::tooLarge},
        {"binary beyond the text limit", std::string(20, '\xff'), Kind::notViewable},
        {"an image", pngOf(20, 10), Kind::image},
        {"an image with more pixels than allowed", pngOf(30, 20), Kind::tooLarge},
        // The dimensions are read from the header alone: no pixel follows it.
        {"an image claiming huge dimensions", "P5\n30000 30000\n255\n", Kind::tooLarge},
        {"anything beyond the image limit", std::string(4097, 'a'), Kind::tooLarge},
    };
    for (const auto& example : cases) {
        const PlaintextPreview preview = previewOf(example.content, small);
        EXPECT_EQ(preview.kind, example.kind) << example.what;
        // A notice is set exactly when the kind is tooLarge.
        EXPECT_EQ(preview.kind == Kind::tooLarge, !preview.notice.isEmpty()) << example.what;
    }
    EXPECT_EQ(previewOf("gr\xc3\xbc\xc3\x9f"
                        "e\n",
                        small)
                  .text,
              QString::fromUtf8("grüße\n"));
    EXPECT_EQ(previewOf(pngOf(20, 10), small).image.size(), QSize(20, 10));
    // The notice names the header's dimensions, even though no pixel data follows.
    EXPECT_TRUE(previewOf("P5\n30000 30000\n255\n", small).notice.contains("30000 × 30000"));
}

TEST_F(Viewer, ShowsTextAndImagesInTheWindowWithoutWritingAFile) {
    const QString text = makeContainer("notes.txt", "first line\nzweite Zeile: \xc3\xa4\n");
    const QString image = makeContainer("photo.png", pngOf(40, 30));
    // Snapshots of the container folder and the temporary folder. Comparing them later shows that
    // viewing wrote no decrypted file.
    const auto besideBefore = listFolder(dir.path());
    const QStringList tempBefore = temporaryFolder();

    QWidget* viewer = nullptr;
    QCoro::Task<void> flow = startViewing(text, viewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "notes.txt");
    auto* shown = viewer->findChild<QPlainTextEdit*>("viewerText");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toPlainText(), QString::fromUtf8("first line\nzweite Zeile: ä\n"));
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_EQ(temporaryFolder(), tempBefore);
    click(viewer, "cancelButton");
    // Cancel closes the viewer; finish then runs the flow to its end before the next view reuses
    // the variable.
    finish(std::move(flow));

    flow = startViewing(image, viewer);
    ASSERT_NE(viewer, nullptr);
    auto* picture = viewer->findChild<QLabel*>("viewerImage");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>("viewerText"), nullptr);
    EXPECT_EQ(temporaryFolder(), tempBefore);
    click(viewer, "cancelButton");
    finish(std::move(flow));
    EXPECT_EQ(listFolder(dir.path()), besideBefore) << "nothing made beside the containers";
}

TEST_F(Viewer, TextBeyondTheLimitIsOfferedForOpeningWithTheReason) {
    // Five MiB of text, which the browser treats as too large to show and instead offers to open.
    const QString container = makeContainer("log.txt", std::string(5 * 1024 * 1024, 'x'));
    QWidget* viewer = nullptr;
    QCoro::Task<void> flow = startViewing(container, viewer);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>("viewerText"), nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Open with Default Application");
    EXPECT_TRUE(labelText(viewer, "viewerNotice").startsWith("This file is too large to show here"))
        << labelText(viewer, "viewerNotice").toStdString();
    EXPECT_NE(viewer->findChild<QPushButton*>("openButton"), nullptr);
    click(viewer, "cancelButton");
    finish(std::move(flow));
}

TEST_F(Viewer, ADamagedContainerShowsNothing) {
    const QString container = makeContainer("notes.txt", std::string(3000, 'n'));
    Bytes bytes = readFile(container.toStdString());
    // Flipping one bit in the middle of the container makes decryption fail even with the right
    // key.
    bytes[1500] ^= 0x01;
    writeFile(container.toStdString(), bytes);

    prompts.keyAnswers = {QString("right key")};
    finish(browser.viewEncryptedFile(container));
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);
    EXPECT_EQ(prompts.messages, QStringList{"Error decrypting file: The key might be incorrect"});
    EXPECT_FALSE(browser.hasLastUsedKey()) << "the key opened nothing";
    // The failed-attempts counter stays at zero, so damage is not counted as a wrong key guess.
    EXPECT_EQ(env.store.getInt(records::keys::decryptionFailedAttempts).value_or(0), 0)
        << "the key was right: damage is no guess";
}

TEST_F(Viewer, ClosesWhenTheKeysAreClearedAndOnLogout) {
    const QString container = makeContainer("notes.txt", "secret notes");
    QWidget* viewer = nullptr;
    QCoro::Task<void> flow = startViewing(container, viewer);
    ASSERT_NE(viewer, nullptr);
    // A QPointer, because clearing keys may delete the viewer rather than only hide it.
    const QPointer<QWidget> watched(viewer);

    QCoro::Task<void> manage = browser.manageKeys();
    QWidget* keys = waitForDialog("sessionKeysDialog");
    ASSERT_NE(keys, nullptr);
    // Clearing the cached keys closes the open viewer, so both tasks can finish.
    click(keys, "clearKeysButton");
    finish(std::move(manage));
    finish(std::move(flow));
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);

    // A logout closes every dialog over the pages, the viewer with them.
    flow = startViewing(container, viewer);
    ASSERT_NE(viewer, nullptr);
    // Resetting the navigator stands for a logout, and the viewer closes with the other dialogs.
    navigator->resetTo(new QLabel("login"));
    finish(std::move(flow));
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);
}
