// Password hashing and the old scrambling kept for upgrading old databases.
#include "operators/Passwords.h"
#include "shared/InstallSettings.h"

#include <QTest>

using namespace velmo;

namespace
{
// A key whose bytes make the expected texts easy to work out by hand:
// 'a' (0x61) ^ 0x61 = 00, and 'b'..'h' ^ 02..08 all give 60.
const QByteArray kKey = QByteArray::fromHex("6102030405060708");
} // namespace

// Qt Test runs each private slot as a test, and each slot ending in _data supplies the rows that
// its same-named test reads with QFETCH.
class TstPasswords : public QObject
{
    Q_OBJECT

  private slots:
    void enc_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("scrambled");
        QTest::newRow("empty") << QString() << QString();
        // Each character is XORed with the key byte at its position, giving two hex digits. 'a'
        // (0x61) ^ 0x61 gives 00, and 'b' (0x62) ^ 0x02 gives 60.
        QTest::newRow("eight characters use each key byte once")
            << QStringLiteral("abcdefgh") << QStringLiteral("0060606060606060");
        // The ninth character wraps back to key byte 0, so the trailing 'a' gives 00 again.
        QTest::newRow("ninth character reuses the first key byte")
            << QStringLiteral("abcdefgha") << QStringLiteral("006060606060606000");
        // 'k' is 0x6B, and 0x6B ^ 0x61 = 0x0A. This checks that the digits are padded to two and
        // not written as "A".
        QTest::newRow("two digits, leading zero") << QStringLiteral("k") << QStringLiteral("0A");
        // 0xFF ^ 0x61 = 0x9E. The expected text fixes the hex digits as upper case.
        QTest::newRow("upper-case hex digits") << QStringLiteral("\u00ff") << QStringLiteral("9E");
        // '1' (0x31) ^ 0x61 = 0x50, and é (0xE9) ^ 0x02 = 0xEB.
        QTest::newRow("latin-1 character") << QStringLiteral("1\u00e9") << QStringLiteral("50EB");
        // Only the low 8 bits count: U+4E2D scrambles like '-' (0x2D).
        QTest::newRow("high bits dropped") << QStringLiteral("\u4e2d") << QStringLiteral("4C");
        // '-' (0x2D) ^ 0x61 = 0x4C, the same text as the row above. The scrambled form therefore
        // cannot tell these two inputs apart.
        QTest::newRow("same low byte") << QStringLiteral("-") << QStringLiteral("4C");
    }
    void enc()
    {
        QFETCH(QString, plain);
        QFETCH(QString, scrambled);
        QCOMPARE(Enc(plain, kKey), scrambled);
    }

    void decrypt_data()
    {
        QTest::addColumn<QString>("scrambled");
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("eight") << QStringLiteral("0060606060606060") << QStringLiteral("abcdefgh");
        QTest::newRow("nine") << QStringLiteral("006060606060606000") << QStringLiteral("abcdefgha");
        QTest::newRow("latin-1") << QStringLiteral("50EB") << QStringLiteral("1\u00e9");
        QTest::newRow("lower-case digits") << QStringLiteral("50eb") << QStringLiteral("1\u00e9");
        // Decrypt reads whole digit pairs only, so the lone trailing '7' yields nothing.
        QTest::newRow("last odd character ignored") << QStringLiteral("50EB7") << QStringLiteral("1\u00e9");
        // Decrypt can only rebuild the 8-bit character '-', never U+4E2D.
        QTest::newRow("high bits cannot come back") << QStringLiteral("4C") << QStringLiteral("-");
        // Decoding stops at the first pair that is not hex, so the later valid "60" is dropped
        // too.
        QTest::newRow("stops at a pair that is not hex") << QStringLiteral("50ZZ60") << QStringLiteral("1");
    }
    void decrypt()
    {
        QFETCH(QString, scrambled);
        QFETCH(QString, plain);
        QCOMPARE(Decrypt(scrambled, kKey), plain);
    }

    // The one-argument Enc and Decrypt take their key from the current InstallSettings, so
    // setCurrent must run before they are called.
    void usesTheInstallationKey()
    {
        InstallSettings s;
        s.xorKey = kKey;
        InstallSettings::setCurrent(s);
        QCOMPARE(Enc(QStringLiteral("abcdefgh")), QStringLiteral("0060606060606060"));
        QCOMPARE(Decrypt(QStringLiteral("0060606060606060")), QStringLiteral("abcdefgh"));
    }

    void hashIsSaltedAndNeverThePassword()
    {
        const QString pw = QStringLiteral("correct horse");
        const QString h1 = Passwords::hash(pw);
        const QString h2 = Passwords::hash(pw);
        // The stored text carries the argon2id prefix, which marks it as a hash and not legacy
        // hex.
        QVERIFY(h1.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!h1.contains(pw));
        QVERIFY(h1 != h2); // two operators with one password store different texts
        QVERIFY(Passwords::verify(h1, pw));
        QVERIFY(Passwords::verify(h2, pw));
        // A trailing space or a change of case both fail, so the typed text is compared exactly.
        QVERIFY(!Passwords::verify(h1, QStringLiteral("correct horse ")));
        QVERIFY(!Passwords::verify(h1, QStringLiteral("Correct horse")));
        QVERIFY(!Passwords::verify(h1, QString()));
    }

    void hashTakesTheTextExactly()
    {
        // Characters beyond Latin-1 all count, unlike the old scrambling.
        const QString h = Passwords::hash(QStringLiteral("密码\u4e2d"));
        QVERIFY(Passwords::verify(h, QStringLiteral("密码\u4e2d")));
        QVERIFY(!Passwords::verify(h, QStringLiteral("密码-")));
        // A hash of the empty password still verifies, unlike the empty stored value in
        // checkPhrase below.
        QVERIFY(Passwords::verify(Passwords::hash(QString()), QString()));
    }

    void checkPassword_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("match");
        // The hash is computed once here and shared by both hash rows.
        const QString h = Passwords::hash(QStringLiteral("abc"));
        // Match values are stored as int, since the column is declared as int.
        const int no = int(Passwords::Match::No), hash = int(Passwords::Match::Hash), legacy = int(Passwords::Match::Legacy);
        QTest::newRow("hash, right") << h << QStringLiteral("abc") << hash;
        QTest::newRow("hash, wrong") << h << QStringLiteral("abd") << no;
        QTest::newRow("old scrambled, right") << Enc(QStringLiteral("abc"), kKey) << QStringLiteral("abc") << legacy;
        // Legacy checking accepts lower-case hex digits, as Decrypt does.
        QTest::newRow("old scrambled, lower-case digits")
            << Enc(QStringLiteral("k"), kKey).toLower() << QStringLiteral("k") << legacy;
        QTest::newRow("old scrambled, wrong") << Enc(QStringLiteral("abc"), kKey) << QStringLiteral("abd") << no;
        // The typed U+4E2D loses its high bits, matching the stored scramble of '-', so it passes
        // as Legacy.
        QTest::newRow("old scrambled, high-bit alias") << Enc(QStringLiteral("-"), kKey) << QStringLiteral("\u4e2d") << legacy;
        QTest::newRow("empty stored") << QString() << QStringLiteral("x") << no;
        // Plain "abc" matches neither as a hash nor as a scramble of "abc", so the expected result
        // is No.
        QTest::newRow("neither hash nor hex") << QStringLiteral("abc") << QStringLiteral("abc") << no;
    }
    void checkPassword()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(int, match);
        QCOMPARE(int(Passwords::checkPassword(stored, typed, kKey)), match);
    }

    void checkPhrase()
    {
        const QString h = Passwords::hash(QStringLiteral("Mother's maiden"));
        QCOMPARE(Passwords::checkPhrase(h, QStringLiteral("Mother's maiden")), Passwords::Match::Hash);
        QCOMPARE(Passwords::checkPhrase(h, QStringLiteral("mother's maiden")), Passwords::Match::No);
        // The old program kept phrases in the clear and compared them ignoring case.
        QCOMPARE(Passwords::checkPhrase(QStringLiteral("Blue Sky"), QStringLiteral("blue sky")), Passwords::Match::Legacy);
        QCOMPARE(Passwords::checkPhrase(QStringLiteral("Blue Sky"), QStringLiteral("blue skies")), Passwords::Match::No);
        // An empty stored phrase never matches, even when the typed phrase is empty too.
        QCOMPARE(Passwords::checkPhrase(QString(), QString()), Passwords::Match::No);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TstPasswords)
#include "tst_passwords.moc"
