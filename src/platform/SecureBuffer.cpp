#include "platform/SecureBuffer.h"

#include <openssl/crypto.h>

namespace mirolvanta::platform {

void secureWipe(void* data, std::size_t size) noexcept { OPENSSL_cleanse(data, size); }

}  // namespace mirolvanta::platform
