// Settings, installation settings and passwords.
#include "support/ShopTest.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"

#include <QFile>
#include <QtTest>

// Qt Test runs the private slots one by one, and a slot with a partner ending in _data once per
// row of that partner. settingsValues checks at its start that no settings file exists, so every
// row depends on a fixture without settings left over from an earlier one.
class CoreTest : public ShopTest {
    Q_OBJECT

private slots:
    void settingsValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");   // "<none>": not written
        QTest::addColumn<QString>("expected"); // "<none>": acts as missing
        QTest::newRow("skin 0") << "skin"
                                << "0"
                                << "0";
        QTest::newRow("skin 4") << "skin"
                                << "4"
                                << "4";
        QTest::newRow("skin 5 does not exist") << "skin"
                                               << "5"
                                               << "<none>";
        // The blank is not trimmed away before the check, so " 1" counts as missing although 1
        // lies between the accepted 0 and 4.
        QTest::newRow("skin with a blank") << "skin"
                                           << " 1"
                                           << "<none>";
        QTest::newRow("yes") << "rukuyin1"
                             << "yes"
                             << "yes";
        QTest::newRow("no") << "xiaoshouyin10"
                            << "no"
                            << "no";
        QTest::newRow("case matters") << "n0"
                                      << "Yes"
                                      << "<none>";
        QTest::newRow("other text") << "xiaoshouyin6"
                                    << "true"
                                    << "<none>";
        // The stored text is one that rukuyin1 accepts, so this row shows that the name alone can
        // make a value act as missing.
        QTest::newRow("not a listed name") << "xiaoshouyin11"
                                           << "yes"
                                           << "<none>";
        QTest::newRow("threshold as typed") << "number"
                                            << "12"
                                            << "12";
        QTest::newRow("empty threshold") << "number"
                                         << ""
                                         << "<none>";
        QTest::newRow("backup path") << "save"
                                     << "D:\\beifen.mdb"
                                     << "D:\\beifen.mdb";
        QTest::newRow("missing") << "n0"
                                 << "<none>"
                                 << "<none>";
    }
    void settingsValues() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        auto settings = fixture->settings();
        QVERIFY(!settings->raw(name));
        QVERIFY(!QFile::exists(fixture->settingsFile())); // reading never creates the store
        if (stored != QLatin1String("<none>"))
            settings->write(name, stored);
        auto again = fixture->settings(); // as the next run reads it
        QCOMPARE(again->value(name).value_or(QStringLiteral("<none>")), expected);
        // The typed reader must reject the same texts as value(): skin() is empty for "5" and " 1"
        // and filled for "0" and "4".
        if (name == QLatin1String("skin"))
            QCOMPARE(again->skin().has_value(), expected != QLatin1String("<none>"));
    }

    void installSettingsFallBack() {
        const InstallSettings shipped;
        QCOMPARE(shipped.defaultPassword(), QStringLiteral("794"));
        QCOMPARE(shipped.databasePassword().size(), 10);
        // No file: every value is the shipped one.
        const InstallSettings none = InstallSettings::load(fixture->path("absent.ini"));
        for (const QString& name : InstallSettings::names())
            QCOMPARE(none.value(name), shipped.value(name));
        // The written file lists every value and reads back the same.
        const QString ini = fixture->path("pellora.ini");
        QVERIFY(InstallSettings::writeShipped(ini));
        const InstallSettings written = InstallSettings::load(ini);
        for (const QString& name : InstallSettings::names())
            QCOMPARE(written.value(name), shipped.value(name));
        // A file with one value changed keeps the others.
        QFile f(ini);
        // WriteOnly empties the existing file first, so after this only DefaultPassword is left in
        // it and webAddress must come from the shipped values.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write("[General]\nDefaultPassword=1234\n");
        f.close();
        const InstallSettings partial = InstallSettings::load(ini);
        QCOMPARE(partial.defaultPassword(), QStringLiteral("1234"));
        QCOMPARE(partial.webAddress(), shipped.webAddress());
    }

    void installSettingsAreReadLiterally_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value"); // of SupportContactText
        // Taken from a default object, so the rows that expect the fallback keep working when the
        // shipped text changes.
        const QString shipped = InstallSettings().supportContactText();
        // QSettings would read an unquoted comma in an ini file as a list separator; here the
        // value has to stay one text.
        QTest::newRow("comma") << QByteArray("SupportContactText=电话 400-800, QQ 12345") << "电话 400-800, QQ 12345";
        QTest::newRow("semicolon") << QByteArray("SupportContactText=甲;乙") << "甲;乙";
        // The quotes belong to the value, and only the first equals sign separates name from
        // value.
        QTest::newRow("quotes and equals") << QByteArray("SupportContactText=\"a=b\"") << "\"a=b\"";
        QTest::newRow("blanks at the ends") << QByteArray("  SupportContactText =  x y  ") << "x y";
        QTest::newRow("empty means shipped") << QByteArray("SupportContactText=") << shipped;
        QTest::newRow("blank means shipped") << QByteArray("SupportContactText=   ") << shipped;
        // A semicolon at the start of the line makes it a comment, while the one inside 甲;乙 is
        // kept as data.
        QTest::newRow("comment line") << QByteArray("; SupportContactText=x") << shipped;
    }
    void installSettingsAreReadLiterally() {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        const QString ini = fixture->path("pellora.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is opened without Text, so the line ends reach the disk as written on any
        // platform. DatabasePassword stands in front in every row with all three separators in it,
        // to show that the tested line does not disturb its neighbour.
        f.write("[General]\r\nDatabasePassword=k,e;y=1\r\n" + line + "\r\n");
        f.close();
        const InstallSettings read = InstallSettings::load(ini);
        QCOMPARE(read.supportContactText(), value);
        QCOMPARE(read.databasePassword(), QStringLiteral("k,e;y=1"));
    }

    void passwords() {
        const QString hash = MakePasswordHash(QStringLiteral("794"));
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(isPasswordHash(hash));
        QVERIFY(CheckPassword(hash, QStringLiteral("794")));
        QVERIFY(!CheckPassword(hash, QStringLiteral("795")));
        QVERIFY(!CheckPassword(hash, QString()));
        // The salt is part of the encoded hash, so two hashes of one password differ and cannot be
        // compared as strings; a check has to go through CheckPassword.
        QVERIFY(MakePasswordHash(QStringLiteral("794")) != hash); // a fresh salt each time
        // The plain form of an older file.
        QVERIFY(CheckPassword(QStringLiteral("abc123"), QStringLiteral("abc123")));
        QVERIFY(!CheckPassword(QStringLiteral("abc123"), QStringLiteral("ABC123")));
        QVERIFY(!isPasswordHash(QStringLiteral("abc123")));
    }
};

QTEST_MAIN(CoreTest)
#include "test_core.moc"
