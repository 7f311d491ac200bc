#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace selvarin::testing {

class GalleryStage;

// One screen or dialog of the program as a user sees it, with sample data.
struct Scene {
    QString name;
    // Builds the scene on the stage and returns what it shows on top: the window or a dialog.
    std::function<QWidget*(GalleryStage&)> show;
};

// Every screen and main dialog, each in its own stage.
[[nodiscard]] std::vector<Scene> galleryScenes();

// A window like the application's (navigator and message bar) with real prompts, real services
// and sample files in a folder of its own, in the temporary home of the process.
class GalleryStage final {
public:
    explicit GalleryStage(QSize windowSize);
    ~GalleryStage();
    GalleryStage(const GalleryStage&) = delete;
    GalleryStage& operator=(const GalleryStage&) = delete;

    [[nodiscard]] QWidget& window();
    // Runs the event loop until no screen is loading or busy.
    void settle();
    // A sample file of that name and size in the stage's folder; its path.
    QString sampleFile(const QString& name, qint64 size = 1000);

    struct Parts;
    [[nodiscard]] Parts& parts() { return *m_parts; }

private:
    std::unique_ptr<Parts> m_parts;
};

// The window with the visible dialog (if any) drawn over it where it stands.
[[nodiscard]] QImage renderScene(QWidget& window, QWidget* top);

} // namespace selvarin::testing
