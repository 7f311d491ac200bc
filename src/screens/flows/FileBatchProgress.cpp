/*
 * Keeps the progress dialog of a file batch. Construction counts the batch as started, then starts
 * a clock and a tick; the tick advances the easing and redraws only when the shown value moved.
 * Job reports through fileDone, startFile and fileFraction set the easing's target and the current
 * file's name. refresh draws view() only while the batch is open and its screen still exists.
 * close, which the destructor runs again, ends the batch once and stops the tick.
 */
#include "screens/flows/FileBatchProgress.h"

#include "services/files/RunningFileBatches.h"
#include "ui/dialogs/UserPrompts.h"

#include <algorithm>

namespace selvarin::screens {

// The time estimate covers the whole batch: 2 s per file and 5 files give 10 s. Its start of 0
// matches the clock, which is started at zero below.
FileBatchProgress::FileBatchProgress(services::RunningFileBatches& batches,
                                     ui::UserPrompts& prompts, QObject* screen, QString title,
                                     QStringList names, double secondsPerFile)
    : m_batches(batches)
    , m_prompts(prompts)
    , m_screen(screen)
    , m_title(std::move(title))
    , m_names(std::move(names))
    , m_current(m_names.value(0))
    , m_easing(secondsPerFile * static_cast<double>(m_names.size()), 0) {
    m_batches.started();
    m_clock.start();
    m_tick.setInterval(ProgressEasing::tickMs);
    QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] {
        if (m_easing.tick(m_clock.elapsed())) {
            refresh();
        }
    });
    refresh();
    m_tick.start();
}

FileBatchProgress::~FileBatchProgress() {
    close();
}

void FileBatchProgress::fileDone(int completed, int total) {
    // Keeps the division below away from a zero total.
    if (total <= 0) {
        return;
    }
    m_easing.setTarget(static_cast<double>(completed) / total);
    m_completed = completed;
    // Names the next file: 3 of 5 done shows names[3], the fourth. After the last file the name is
    // left as it was.
    if (completed < total && completed < m_names.size()) {
        m_current = m_names[completed];
    }
    refresh();
}

void FileBatchProgress::startFile(int index) {
    m_completed = index;
    m_current = m_names.value(index);
}

void FileBatchProgress::fileFraction(int index, double fraction) {
    // For example, index 1 at half done in a batch of 4 files gives (1 + 0.5) / 4 = 0.375.
    m_easing.setTarget((index + fraction) / static_cast<double>(m_names.size()));
    refresh();
}

void FileBatchProgress::close() {
    // A second call, as from the destructor after close(), does nothing, so ended() runs once per
    // batch.
    if (!m_open) {
        return;
    }
    m_open = false;
    m_batches.ended();
    m_tick.stop();
    m_easing.finish();
    if (m_screen) {
        m_prompts.closeProgress();
    }
}

ui::FileProgressView FileBatchProgress::view() const {
    const int n = static_cast<int>(m_names.size());
    // Counts the file in progress, so none done reads "File 1 of n", and all done stays at n
    // instead of n + 1.
    const int k = std::min(m_completed + 1, n);
    ui::FileProgressView shown{QStringLiteral("File %1 of %2").arg(k).arg(n), m_current,
                               QString::number(m_easing.shown() * 100.0, 'f', 1) + '%',
                               m_easing.shown(), m_cancelled->load()};
    // The callback holds its own share of the flag, so it stays valid after this object is gone.
    shown.cancel = [flag = m_cancelled] { flag->store(true); };
    return shown;
}

void FileBatchProgress::refresh() {
    if (m_open && m_screen) {
        m_prompts.showFileProgress(m_title, view());
    }
}

} // namespace selvarin::screens
