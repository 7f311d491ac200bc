#pragma once

#include "ui/dialogs/PromptContent.h"

#include <QString>
#include <QStringList>

namespace selvarin::screens {

// The report of an action over several files when some failed: the heading over the files done
// (left out when none was), the heading over the failed ones with their errors, and "OK".
[[nodiscard]] ui::DialogContent outcomeReport(const QString& title, const QString& doneHeading,
                                              const QStringList& done, const QString& failedHeading,
                                              const QStringList& failed, const QString& objectName);

} // namespace selvarin::screens
