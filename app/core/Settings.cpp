/*
 * Keeps named texts in a QSettings store and filters them on reading. The typed readers go through
 * value, which drops what a name may not hold, and value goes through raw, which hands out the
 * stored text unfiltered. A name that value does not list, such as ShopFolder, can only be read
 * with raw.
 */
#include "app/core/Settings.h"

#include <QRegularExpression>
#include <QSettings>

Settings::Settings() : m_store(std::make_unique<QSettings>(QStringLiteral("Dravik"), QStringLiteral("Pellora"))) {}

Settings::Settings(const QString& iniFile) : m_store(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Settings::~Settings() = default;

std::optional<QString> Settings::raw(const QString& name) const {
    m_store->sync(); // another running copy may have written since
    const QVariant v = m_store->value(name);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void Settings::write(const QString& name, const QString& value) {
    m_store->setValue(name, value);
    // Flushed at once, so that another copy's sync in raw finds it.
    m_store->sync();
}

std::optional<QString> Settings::value(const QString& name) const {
    const std::optional<QString> stored = raw(name);
    if (!stored)
        return std::nullopt;
    const QString& v = *stored;
    // Anchored at both ends: xiaoshouyin10 matches, xiaoshouyin0 and xiaoshouyin11 do not.
    static const QRegularExpression yesNoName(QStringLiteral("^(n0|rukuyin[1-6]|xiaoshouyin([1-9]|10))$"));
    if (name == QLatin1String("skin"))
        return (v.size() == 1 && v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('4')) ? stored : std::nullopt;
    if (name == QLatin1String("number") || name == QLatin1String("save"))
        return v.isEmpty() ? std::nullopt : stored;
    if (yesNoName.match(name).hasMatch())
        return (v == QLatin1String("yes") || v == QLatin1String("no")) ? stored : std::nullopt;
    return std::nullopt; // not a value of this program
}

std::optional<bool> Settings::yesNo(const QString& name) const {
    const std::optional<QString> v = value(name);
    if (!v)
        return std::nullopt;
    return *v == QLatin1String("yes");
}

std::optional<int> Settings::skin() const {
    const std::optional<QString> v = value(QStringLiteral("skin"));
    if (!v)
        return std::nullopt;
    // Cannot fail: value lets through a single digit from 0 to 4.
    return v->toInt();
}

QString Settings::lowStockText() const { return value(QStringLiteral("number")).value_or(QStringLiteral("5")); }

std::optional<int> Settings::lowStock() const {
    bool ok = false;
    // " 12 " gives 12; "3.5" clears ok and gives nothing.
    const int value = lowStockText().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}
