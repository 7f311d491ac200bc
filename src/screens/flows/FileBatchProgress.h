#pragma once

#include "screens/flows/ProgressEasing.h"

#include "ui/dialogs/PromptContent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

namespace selvarin::services {
class RunningFileBatches;
}
namespace selvarin::ui {
class UserPrompts;
}

namespace selvarin::screens {

// The progress dialog of a file batch and its 100 ms tick. Open from construction until close()
// or destruction, and counted in batches meanwhile; it draws nothing once its screen is gone.
class FileBatchProgress final {
public:
    // batches must outlive this object.
    FileBatchProgress(services::RunningFileBatches& batches, ui::UserPrompts& prompts,
                      QObject* screen, QString title, QStringList names, double secondsPerFile);
    ~FileBatchProgress();
    FileBatchProgress(const FileBatchProgress&) = delete;
    FileBatchProgress& operator=(const FileBatchProgress&) = delete;

    // A job reported a finished file: completed of total are done.
    void fileDone(int completed, int total);
    // One file at a time: file index is next.
    void startFile(int index);
    void fileFraction(int index, double fraction);
    // The flag the dialog's "Cancel" sets; the file jobs ask it with each progress report.
    [[nodiscard]] std::shared_ptr<std::atomic<bool>> cancellation() const { return m_cancelled; }
    // Shows 100% and closes the dialog.
    void close();

    [[nodiscard]] ui::FileProgressView view() const;

private:
    void refresh();

    services::RunningFileBatches& m_batches;
    ui::UserPrompts& m_prompts;
    QPointer<QObject> m_screen;
    QString m_title;
    QStringList m_names;
    int m_completed = 0;
    QString m_current;
    QElapsedTimer m_clock;
    ProgressEasing m_easing;
    QTimer m_tick;
    bool m_open = true;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

} // namespace selvarin::screens
