/*
 * Assembles dialog content for a multi-file action: an optional success heading with its bulleted
 * list, always a failure heading with its list, and an OK button.
 */
#include "screens/common/OutcomeReport.h"

#include "screens/common/ScreenText.h"

namespace selvarin::screens {

ui::DialogContent outcomeReport(const QString& title, const QString& doneHeading,
                                const QStringList& done, const QString& failedHeading,
                                const QStringList& failed, const QString& objectName) {
    using Kind = ui::DialogBlock::Kind;
    ui::DialogContent report;
    report.title = title;
    // When no file was done, the report opens straight with the failures.
    if (!done.isEmpty()) {
        report.blocks.push_back({Kind::success, doneHeading});
        report.blocks.push_back({Kind::list, bulleted(done), 120});
    }
    report.blocks.push_back({Kind::failure, failedHeading});
    report.blocks.push_back({Kind::list, bulleted(failed), 120});
    report.acceptText = QStringLiteral("OK");
    report.objectName = objectName;
    return report;
}

} // namespace selvarin::screens
