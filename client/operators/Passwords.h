#pragma once
// Operator secrets: the login password (C_MiMa) and the recovery phrase
// (C_WeiXin) are stored as salted Argon2id hashes. The old program kept the
// password XOR-scrambled with the installation's 8-byte key; `Enc` and
// `Decrypt` reproduce that scrambling exactly, only so that a database from
// the old program can still be logged into once and upgraded to a hash.
#include <QByteArray>
#include <QString>

namespace velmo
{

// The old scrambling: the low 8 bits of each UTF-16 unit XOR the key byte
// (cycling through the 8 bytes), written as two upper-case hex digits.
QString Enc(const QString &s, const QByteArray &xorKey);
QString Enc(const QString &s); // with the installation's XorKey
// Its inverse, for characters up to U+00FF. A last odd character is ignored;
// a pair that is not hexadecimal ends the result there.
QString Decrypt(const QString &s, const QByteArray &xorKey);
QString Decrypt(const QString &s);

namespace Passwords
{

// A new Argon2id hash string (salt and parameters included) of `secret`,
// exactly as typed. Throws std::runtime_error when the hash cannot be made
// (the library is missing or memory runs out).
QString hash(const QString &secret);
// True when `stored` is a hash this module wrote and `secret` matches it.
bool verify(const QString &stored, const QString &secret);
// True when `stored` is a hash (as opposed to an old scrambled password or
// an old recovery phrase kept as plain text).
bool isHash(const QString &stored);
// True when `stored` has the shape of an old scrambled password: a non-empty
// even number of hexadecimal digits.
bool isLegacyScrambled(const QString &stored);

enum class Match { No, Hash, Legacy };
// Checks a typed password against a stored C_MiMa value. Legacy means the
// stored value was an old scrambled password that matched: the caller must
// replace it with hash(typed) in the same transaction.
Match checkPassword(const QString &stored, const QString &typed, const QByteArray &xorKey);
Match checkPassword(const QString &stored, const QString &typed);
// Checks a (trimmed) recovery phrase against a stored C_WeiXin value. The old
// program kept phrases as plain text, compared without regard to letter case;
// such a match is Legacy and the caller should store hash(phrase).
Match checkPhrase(const QString &stored, const QString &phrase);

} // namespace Passwords
} // namespace velmo
