#pragma once

#include "store/engine/ServerConnection.h"

#include <QString>
#include <QStringList>

#include <optional>

// Settings of the installation, not of a user: read from pellora.ini beside the executable, then from
// the installed package's /etc/pellora/pellora.ini for what the first leaves out. Every value has a
// built-in default equal to the shipped value, used when no file has the value or the value is empty.
// Values are read literally: see writeShipped() for the file's form.
class InstallSettings {
public:
    // The shipped values only.
    InstallSettings() = default;
    // The values of an ini file, with the shipped values where it has none.
    static InstallSettings load(const QString& iniFile);
    // The values of the first file that has each, with the shipped values where none has it.
    static InstallSettings load(const QStringList& iniFiles);
    // What the program and its tool read: defaultFile(), then systemFile().
    static InstallSettings loadInstalled();
    // pellora.ini beside the running executable.
    static QString defaultFile();
    // The installed package's file, /etc/pellora/pellora.ini.
    static QString systemFile();
    // Writes a file that lists every setting with its shipped value and a one-line comment.
    static bool writeShipped(const QString& iniFile);

    QString value(const QString& name) const;

    QString databasePassword() const { return value(QStringLiteral("DatabasePassword")); }
    QString defaultPassword() const { return value(QStringLiteral("DefaultPassword")); }
    QString supportContactText() const { return value(QStringLiteral("SupportContactText")); }
    QString webAddress() const { return value(QStringLiteral("WebAddress")); }
    QString supportContactNumber() const { return value(QStringLiteral("SupportContactNumber")); }
    QString updateInfoAddress() const { return value(QStringLiteral("UpdateInfoAddress")); }
    QString updateProgramAddress() const { return value(QStringLiteral("UpdateProgramAddress")); }
    QString updatePublicKey() const { return value(QStringLiteral("UpdatePublicKey")); }
    QString aboutNotice() const { return value(QStringLiteral("AboutNotice")); }
    QString aboutEmail() const { return value(QStringLiteral("AboutEmail")); }

    // The shop's database server when Engine is "postgresql" (the password is DatabasePassword); none
    // for "file". Throws AppError naming a setting that does not parse (an unknown engine, a port that
    // is no number).
    std::optional<ServerAddress> server() const;

    static QStringList names();
    void set(const QString& name, const QString& value); // tests and tools

private:
    QStringList m_names;
    QStringList m_values;
};
