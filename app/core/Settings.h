#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

// The per-user settings store: named string values under one key. Reading never creates the key;
// writing creates it when missing. A value that is not among a name's listed values reads as
// missing, so the design default stays.
class Settings {
public:
    Settings();                                // the user's own store
    explicit Settings(const QString& iniFile); // a store in a file of its own (tests)
    ~Settings();

    // The stored text, exactly as stored, or nothing when the key or the value is missing.
    std::optional<QString> raw(const QString& name) const;
    void write(const QString& name, const QString& value);

    // The value when it is one of the name's listed values, otherwise nothing:
    // skin "0".."4"; number, save: any non-empty text; n0, rukuyin1..6, xiaoshouyin1..10: "yes" / "no".
    std::optional<QString> value(const QString& name) const;
    // "yes" -> true, "no" -> false, anything else -> nothing.
    std::optional<bool> yesNo(const QString& name) const;
    // The stored skin index 0..4, or nothing.
    std::optional<int> skin() const;
    // "库存报警数量" (number): the text of the low-stock threshold, "5" until one is stored; and the
    // threshold it sets, nothing for a text that is no whole number (no quantity shows as low then).
    QString lowStockText() const;
    std::optional<int> lowStock() const;

private:
    std::unique_ptr<QSettings> m_store;
};
