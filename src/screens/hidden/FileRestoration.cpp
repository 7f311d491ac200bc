/*
 * Runs the hidden files page's restore flows through the hidden files service. restoreFile reads
 * the registry to name one stored file, then restores it under a one-file dialog. For several
 * files, originalsOf and question prepare the request, and restoreFiles moves the whole list in
 * one batch while its per-file callback redraws the dialog. report turns the result into a results
 * dialog. Both restores check through a QPointer that the page still exists before drawing.
 */
#include "screens/hidden/FileRestoration.h"

#include "screens/common/OutcomeReport.h"
#include "screens/common/ScreenText.h"
#include "screens/common/StopWhenGone.h"
#include "screens/hidden/ProgressText.h"
#include "ui/dialogs/UserPrompts.h"

#include <QPointer>

namespace selvarin::screens::fileRestoration {

using progressText::elided;
using progressText::nameLineWidth;
using progressText::spinner;

namespace {

// The user sees where the run stands, not how far one move has gone.
void ignoreProgress(double) {}

} // namespace

QCoro::Task<std::optional<QString>> restoreFile(QObject* page,
                                                services::HiddenFilesService& service,
                                                ui::UserPrompts& prompts, QString storedPath) {
    const QPointer<QObject> self(page);
    // This name stands when the registry has no entry for storedPath.
    QString name = QStringLiteral("File");
    QCoro::Task<services::HiddenFilesMap> read = service.getHiddenFiles();
    const services::HiddenFilesMap registry = co_await std::move(read);
    // A linear search of the registry, where the first entry whose stored path matches gives the
    // name.
    for (const auto& [stored, original] : registry) {
        if (stored == storedPath) {
            name = displayName(original);
            break;
        }
    }
    // If the page went while the registry was read, nothing is shown or moved.
    if (!self) {
        co_return std::nullopt;
    }
    // The single name gets two lines' width, since the dialog's text holds nothing else.
    prompts.showProgress(QStringLiteral("Restoring file..."), elided(name, 2 * nameLineWidth),
                         spinner);
    try {
        QCoro::Task<void> show = service.showFile(storedPath, ignoreProgress);
        co_await std::move(show);
    } catch (...) {
        prompts.closeProgress();
        throw;
    }
    prompts.closeProgress();
    co_return name;
}

// The result keeps the order and length of storedPaths, so originals[i] belongs to storedPaths[i],
// and restoreFiles indexes it that way.
QStringList originalsOf(const services::HiddenFilesMap& registry, const QStringList& storedPaths) {
    QStringList originals;
    for (const QString& storedPath : storedPaths) {
        QString original = QStringLiteral("File");
        for (const auto& [stored, path] : registry) {
            if (stored == storedPath) {
                original = path;
                break;
            }
        }
        originals << original;
    }
    return originals;
}

ui::DialogContent question(const QStringList& originals) {
    using Kind = ui::DialogBlock::Kind;
    return {QStringLiteral("Restore Files?"),
            {{Kind::text, QStringLiteral("Restore these %1 to where they came from?")
                              .arg(plural(originals.size(), QStringLiteral("file")))},
             {Kind::list, bulleted(originals), 150}},
            QStringLiteral("Restore"),
            QStringLiteral("Cancel"),
            true,
            QStringLiteral("restoreFilesDialog")};
}

QCoro::Task<Outcome> restoreFiles(QObject* page, services::HiddenFilesService& service,
                                  ui::UserPrompts& prompts, QStringList storedPaths,
                                  QStringList originals) {
    const QPointer<QObject> self(page);
    const auto total = storedPaths.size();
    // originals is copied into the lambda, so the callback has its own list while the batch runs.
    const auto showPosition = [&prompts, originals, total](qsizetype filesDone) {
        QString text = QStringLiteral("Processing: %1 / %2").arg(filesDone).arg(total);
        if (filesDone > 0) {
            // The file named is the last one finished: with 2 done, originals[1] is named.
            text +=
                QLatin1Char('\n') + elided(displayName(originals[filesDone - 1]), nameLineWidth);
        }
        prompts.showProgress(QStringLiteral("Restoring files..."), text, spinner);
    };
    showPosition(0);
    // One batch: the registry is read once and the restored entries dropped in one change.
    QCoro::Task<std::vector<services::HiddenFileOutcome>> show = service.showFiles(
        storedPaths,
        [self, showPosition](qsizetype filesDone) {
            if (self) {
                showPosition(filesDone);
            }
        },
        stopWhenGone(page));
    const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(show);
    Outcome outcome;
    // Each outcome is paired with the original at the same index.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const QString& original = originals[static_cast<qsizetype>(i)];
        if (outcomes[i].done()) {
            outcome.restored << original;
        } else {
            // A failure reads as the original path, a colon, and the service's failure text.
            outcome.failed << original + QStringLiteral(": ") +
                                  QString::fromStdString(outcomes[i].failureText());
        }
    }
    prompts.closeProgress();
    co_return outcome;
}

// Each list gets a heading counted by plural() from that list's size.
ui::DialogContent report(const Outcome& outcome) {
    return outcomeReport(QStringLiteral("Restore Results"),
                         QStringLiteral("Restored ") +
                             plural(outcome.restored.size(), QStringLiteral("file")),
                         outcome.restored,
                         QStringLiteral("Failed to restore ") +
                             plural(outcome.failed.size(), QStringLiteral("file")),
                         outcome.failed, QStringLiteral("restoreResultsDialog"));
}

} // namespace selvarin::screens::fileRestoration
