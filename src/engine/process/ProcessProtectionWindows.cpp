#include "engine/process/ProcessProtection.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsUser.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdlib>
#include <vector>

namespace selvarin::engine {

namespace {

// What other processes of the user legitimately ask of this one: whether it runs and under
// which name, waiting for its end, and ending it. Reading or writing its memory, duplicating its
// handles, starting threads in it and changing its access list are left out.
constexpr ACCESS_MASK grantedToOthers =
    PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;

// A protected access list on the process object with the user's one entry. The OWNER RIGHTS
// entry takes away what an owner has implicitly (reading and rewriting the list), or another
// process of the user could first grant itself everything and then read the memory. Processes
// with the debug privilege (administrators who asked for it) are not held back by any list.
void restrictAccessToThisProcess() {
    const WindowsUser user("this process");
    std::vector<std::uint8_t> ownerRights(SECURITY_MAX_SID_SIZE);
    DWORD ownerRightsSize = static_cast<DWORD>(ownerRights.size());
    if (!::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights.data(),
                              &ownerRightsSize)) {
        return;
    }
    const DWORD aceSize = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const DWORD aclSize = sizeof(ACL) + aceSize + ::GetLengthSid(user.sid()) + aceSize +
                          ::GetLengthSid(ownerRights.data());
    std::vector<std::uint8_t> buffer(aclSize);
    auto* acl = reinterpret_cast<ACL*>(buffer.data());
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, grantedToOthers, user.sid()) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, grantedToOthers, ownerRights.data())) {
        return;
    }
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, acl, nullptr);
}

} // namespace

void protectProcessMemory() noexcept {
    if (std::getenv("SELVARIN_ALLOW_DEBUGGING") != nullptr) {
        return;
    }
    // A crash calls no Windows Error Reporting, which would otherwise write a dump of the memory
    // (keys included) and offer to send it. SEM_NOGPFAULTERRORBOX is what keeps WER from being
    // invoked; WerAddExcludedApplication is not used because it excludes a program name for
    // good in the user's registry rather than this process.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    try {
        restrictAccessToThisProcess();
    } catch (const EngineError&) {
        // Without the user's identity the list cannot be made; the process runs unprotected
        // rather than not at all, as on Linux when the calls are refused.
    }
}

} // namespace selvarin::engine
