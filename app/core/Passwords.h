#pragma once

#include <QString>

// The stored form of a password: an argon2id hash with its own random salt. Its text starts with "$",
// which no plain password (letters and digits only) can contain.
// A new password of `length` letters and digits (no look-alikes) from the system's random source, for
// a database user that only the program types: nothing in it needs quoting.
QString MakeRandomPassword(int length = 24);
QString MakePasswordHash(const QString& password);
// What the login box lets a user type: letters and digits, at most 10 of them.
inline constexpr int kLongestPassword = 10;
// Why a password could never be typed at the login: the rule as the user reads it, or empty when it can.
QString PasswordRuleBreach(const QString& password);
// True when the stored value is a hash of the typed password, or is a plain password equal to it.
bool CheckPassword(const QString& stored, const QString& typed);
bool isPasswordHash(const QString& stored);
// The hashing cost; the program uses the interactive limits, tests may lower them.
void setPasswordHashCost(unsigned long long opsLimit, size_t memLimit);
