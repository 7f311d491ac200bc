#pragma once

namespace selvarin::services {

// What a file job does to its file.
enum class JobKind { Encrypt, Decrypt };

} // namespace selvarin::services
