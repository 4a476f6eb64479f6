/*
 * Hashes and checks login passwords with libsodium, tests new ones against the login's typing rule
 * and draws random ones for database users. Hashing and checking a hash first go through
 * initSodium, while the cost of a new hash comes from two globals that setPasswordHashCost
 * replaces.
 */
#include "app/core/Passwords.h"

#include "store/engine/Errors.h"

#include <QRandomGenerator>

#include <sodium.h>

namespace {
unsigned long long g_ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t g_mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void initSodium() {
    // A static is initialised once, so after a failed sodium_init each later call throws again
    // without a retry.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw AppError(QStringLiteral("密码组件初始化失败"));
}
} // namespace

void setPasswordHashCost(unsigned long long opsLimit, size_t memLimit) {
    // Existing hashes still verify after a change, since each carries its own limits.
    g_ops = opsLimit;
    g_mem = memLimit;
}

QString PasswordRuleBreach(const QString& password) {
    // An empty password passes, so callers test for that first.
    bool plain = password.size() <= kLongestPassword;
    for (QChar c : password)
        plain = plain && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
    return plain ? QString() : QStringLiteral("密码只能输入字母和数字，最长10个字符");
}

bool isPasswordHash(const QString& stored) { return stored.startsWith(QLatin1Char('$')); }

QString MakePasswordHash(const QString& password) {
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), utf8.size(), g_ops, g_mem) != 0)
        throw AppError(QStringLiteral("内存不足，无法生成密码"));
    return QString::fromLatin1(out);
}

bool CheckPassword(const QString& stored, const QString& typed) {
    if (!isPasswordHash(stored))
        return stored == typed; // the plain form of an older data file
    initSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), utf8.size()) == 0;
}

QString MakeRandomPassword(int length) {
    // 57 characters: sizeof gives 58 with the closing zero, and bounded(57) answers 0 to 56.
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return password;
}
