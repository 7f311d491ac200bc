#pragma once

#include <QIcon>

namespace selvarin::app {

// The application's lock icon, drawn rather than loaded so that it is the same on every
// platform and at every size the tray asks for.
[[nodiscard]] QIcon lockIcon();

} // namespace selvarin::app
