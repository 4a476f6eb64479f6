#pragma once

#include <QByteArray>

// Ed25519 signatures (libsodium): the check of a downloaded program file.
namespace Signatures {

// True when `signature` (64 bytes) is the signature of `data` by the holder of `publicKey`
// (32 bytes). Any other length answers false.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

} // namespace Signatures
