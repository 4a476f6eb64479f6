/*
 * Checks a detached signature with libsodium; every failure, including one of the library's start,
 * answers false.
 */
#include "app/core/Signatures.h"

#include <sodium.h>

namespace Signatures {

bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
    // The library call takes no length for signature or key and reads fixed sizes, so shorter
    // arrays would be read past their end.
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace Signatures
