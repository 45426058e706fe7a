#include "operators/Passwords.h"

#include "shared/InstallSettings.h"

#include <sodium.h>
#include <stdexcept>

namespace velmo
{
namespace
{

// Interactive limits: a login costs a few tens of milliseconds and 64 MiB,
// which keeps the login well under a second while making each guess against
// a stolen database expensive.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The UTF-8 bytes of a secret, wiped when they go out of scope.
class SecretBytes
{
  public:
    explicit SecretBytes(const QString &s) : m_bytes(s.toUtf8()) {}
    ~SecretBytes()
    {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return (unsigned long long)m_bytes.size(); }

  private:
    QByteArray m_bytes;
};

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QByteArray keyOrDefault(const QByteArray &key)
{
    // The key is 8 bytes by construction of the settings; anything else would
    // make the scrambling index out of range, so it falls back to zeros.
    return key.size() == 8 ? key : QByteArray(8, '\0');
}

} // namespace

QString Enc(const QString &s, const QByteArray &xorKey)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray key = keyOrDefault(xorKey);
    QString out;
    out.reserve(s.size() * 2);
    int j = 0;
    for (const QChar c : s) {
        const unsigned v = (c.unicode() & 0xFFu) ^ quint8(key[j]);
        out += QLatin1Char(digits[v >> 4]);
        out += QLatin1Char(digits[v & 0xF]);
        j = (j + 1) % 8;
    }
    return out;
}

QString Enc(const QString &s)
{
    return Enc(s, InstallSettings::current().xorKey);
}

QString Decrypt(const QString &s, const QByteArray &xorKey)
{
    const QByteArray key = keyOrDefault(xorKey);
    QString out;
    int j = 0;
    for (int i = 0; i + 1 < s.size(); i += 2) {
        const int hi = hexValue(s[i]);
        const int lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out += QChar(ushort((hi * 16 + lo) ^ quint8(key[j])));
        j = (j + 1) % 8;
    }
    return out;
}

QString Decrypt(const QString &s)
{
    return Decrypt(s, InstallSettings::current().xorKey);
}

namespace Passwords
{

QString hash(const QString &secret)
{
    if (!sodiumReady())
        throw std::runtime_error("libsodium could not be initialised");
    char out[crypto_pwhash_STRBYTES];
    const SecretBytes bytes(secret);
    if (crypto_pwhash_str_alg(out, bytes.data(), bytes.size(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool verify(const QString &stored, const QString &secret)
{
    if (!isHash(stored) || stored.size() >= crypto_pwhash_STRBYTES || !sodiumReady())
        return false;
    const QByteArray h = stored.toLatin1();
    const SecretBytes bytes(secret);
    return crypto_pwhash_str_verify(h.constData(), bytes.data(), bytes.size()) == 0;
}

bool isLegacyScrambled(const QString &stored)
{
    if (stored.isEmpty() || stored.size() % 2 != 0)
        return false;
    for (const QChar c : stored)
        if (hexValue(c) < 0)
            return false;
    return true;
}

Match checkPassword(const QString &stored, const QString &typed, const QByteArray &xorKey)
{
    if (isHash(stored))
        return verify(stored, typed) ? Match::Hash : Match::No;
    // The old program found the operator with the database comparing the
    // scrambled text, which ignored letter case.
    if (isLegacyScrambled(stored) && stored.compare(Enc(typed, xorKey), Qt::CaseInsensitive) == 0)
        return Match::Legacy;
    return Match::No;
}

Match checkPassword(const QString &stored, const QString &typed)
{
    return checkPassword(stored, typed, InstallSettings::current().xorKey);
}

Match checkPhrase(const QString &stored, const QString &phrase)
{
    if (isHash(stored))
        return verify(stored, phrase) ? Match::Hash : Match::No;
    if (!stored.isEmpty() && stored.compare(phrase, Qt::CaseInsensitive) == 0)
        return Match::Legacy;
    return Match::No;
}

} // namespace Passwords
} // namespace velmo
