#pragma once

#include <functional>

class QObject;

namespace selvarin::screens {

// A question a worker may ask from its own thread: is the object gone? Work started for a screen
// that a logout has since closed then starts nothing new that nobody would see.
[[nodiscard]] std::function<bool()> stopWhenGone(QObject* object);

} // namespace selvarin::screens
