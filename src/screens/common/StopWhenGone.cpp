/*
 * Ties a shared atomic flag to the object's destroyed signal and returns a check that any thread
 * can call; the check keeps the flag alive itself.
 */
#include "StopWhenGone.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace selvarin::screens {

std::function<bool()> stopWhenGone(QObject* object) {
    const auto gone = std::make_shared<std::atomic_bool>(false);
    QObject::connect(object, &QObject::destroyed, [gone] { *gone = true; });
    return [gone] { return gone->load(); };
}

} // namespace selvarin::screens
