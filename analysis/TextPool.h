#pragma once

#include "store/engine/Database.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

// Each text read is kept once and named by its number, so that cells compare and hash as numbers.
class TextPool {
public:
    // The number of the text of `length` UTF-8 bytes at `data` (null: none), without leading and trailing
    // characters of code 32 or less.
    int idOf(const char* data, int length) {
        while (length > 0 && uchar(*data) <= 32) {
            ++data;
            --length;
        }
        while (length > 0 && uchar(data[length - 1]) <= 32)
            --length;
        const auto found = m_ids.constFind(QByteArray::fromRawData(data ? data : "", length));
        if (found != m_ids.cend())
            return found.value();
        const int id = int(m_texts.size());
        m_texts.push_back(QString::fromUtf8(data, length));
        m_ids.insert(QByteArray(data ? data : "", length), id);
        return id;
    }
    int idOf(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return idOf(utf8.constData(), int(utf8.size()));
    }
    int column(const Statement& st, int column) {
        int length = 0;
        const char* data = st.textData(column, &length);
        return idOf(data, length);
    }
    const QString& text(int id) const { return m_texts[size_t(id)]; }
    int size() const { return int(m_texts.size()); }
    std::vector<QString> take() { return std::move(m_texts); }

private:
    QHash<QByteArray, int> m_ids;
    std::vector<QString> m_texts;
};
