/*
 * Opens a path with whatever application the Windows shell has for it. It passes the path as UTF-8
 * to ShellOpen, then turns ShellOpen's outcome and message into the platform's Result.
 */
#include "DefaultApplication.h"

#include "ShellOpenWindows.h"

namespace selvarin::platform {

namespace {

class ShellDefaultApplication final : public DefaultApplication {
public:
    Result open(const QString& path) override {
        const ShellOpen::Result opened = ShellOpen::open(path.toStdString());
        return {outcomeOf(opened.outcome), QString::fromStdString(opened.message)};
    }

private:
    // Each ShellOpen outcome maps onto the Outcome of the same name. Error falls out of the
    // switch, as would any value not listed, and becomes Outcome::Error.
    static Outcome outcomeOf(ShellOpen::Outcome outcome) {
        switch (outcome) {
        case ShellOpen::Outcome::Done:
            return Outcome::Done;
        case ShellOpen::Outcome::FileNotFound:
            return Outcome::FileNotFound;
        case ShellOpen::Outcome::NoApplication:
            return Outcome::NoApplication;
        case ShellOpen::Outcome::PermissionDenied:
            return Outcome::PermissionDenied;
        case ShellOpen::Outcome::Error:
            break;
        }
        return Outcome::Error;
    }
};

} // namespace

// The duration argument is not used here, and each call hands out a new instance.
std::shared_ptr<DefaultApplication> DefaultApplication::system(std::chrono::milliseconds) {
    return std::make_shared<ShellDefaultApplication>();
}

} // namespace selvarin::platform
