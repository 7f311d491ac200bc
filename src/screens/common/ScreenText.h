#pragma once

#include "services/UserText.h"

namespace selvarin::screens {

// The screens name a path, word an error and write a console line as the services do.
using services::console;
using services::displayName;
using services::errorTextOf;

} // namespace selvarin::screens
