// The members of WidgetPrompts live beside the dialogs they open: MessageDialogs.cpp,
// KeyDialogs.cpp, ProgressDialogs.cpp and FilePickers.cpp.
#include "ui/dialogs/WidgetPrompts.h"

#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QDialog>

namespace selvarin::ui {

WidgetPrompts::WidgetPrompts(Navigator* navigator, MessageBar* messageBar)
    : m_navigator(navigator)
    , m_messageBar(messageBar) {}

WidgetPrompts::~WidgetPrompts() {
    closeProgress();
    closeBusy();
}

} // namespace selvarin::ui
