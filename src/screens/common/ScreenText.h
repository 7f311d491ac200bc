#pragma once

#include "services/UserText.h"

#include <exception>

namespace selvarin::screens {

// The screens name a path, word an error, count, list and write a console line as the services do.
using services::bulleted;
using services::console;
using services::displayName;
using services::errorTextOf;
using services::plural;

// How a screen reports a failure: one console line "{context}: {error}", and the user is shown
// the short text the screen defines. Returns the error's text, for screens whose short text
// carries it.
QString logFailure(const QString& context, const std::exception& error);
// The same for an error already put into words (one caught where nothing could be written yet).
void logFailure(const QString& context, const QString& error);

} // namespace selvarin::screens
