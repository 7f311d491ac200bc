#include "screens/common/OutcomeReport.h"

namespace selvarin::screens {

QString fileCount(qsizetype n) {
    return QStringLiteral("%1 file%2").arg(n).arg(n == 1 ? "" : "s");
}

QString bulletedLines(const QStringList& items) {
    QStringList lines;
    lines.reserve(items.size());
    for (const QString& item : items) {
        lines << QStringLiteral("• ") + item;
    }
    return lines.join(QLatin1Char('\n'));
}

ui::DialogContent outcomeReport(const QString& title, const QString& doneHeading,
                                const QStringList& done, const QString& failedHeading,
                                const QStringList& failed, const QString& objectName) {
    using Kind = ui::DialogBlock::Kind;
    ui::DialogContent report;
    report.title = title;
    if (!done.isEmpty()) {
        report.blocks.push_back({Kind::success, doneHeading});
        report.blocks.push_back({Kind::list, bulletedLines(done), 120});
    }
    report.blocks.push_back({Kind::failure, failedHeading});
    report.blocks.push_back({Kind::list, bulletedLines(failed), 120});
    report.acceptText = QStringLiteral("OK");
    report.objectName = objectName;
    return report;
}

} // namespace selvarin::screens
