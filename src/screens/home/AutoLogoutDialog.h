#pragma once

#include <QString>

class QWidget;

namespace selvarin::ui {
class MessageBar;
}

namespace selvarin::screens {

class SessionControls;

// The home screen's settings dialog: six choices, Save / Cancel. A saved choice re-arms the
// idle timer and is confirmed in the message bar.
void openAutoLogoutSettings(QWidget* parent, ui::MessageBar* messageBar, SessionControls& session);

// "Auto logout set to 5 minutes", "... 1 minute", "Auto logout disabled".
[[nodiscard]] QString autoLogoutConfirmation(double minutes);

} // namespace selvarin::screens
