#pragma once

#include "maintenance/SheetCells.h"

#include <QByteArray>

// A worksheet as a bare stream of Excel BIFF records (no compound-document container), all numbers
// little-endian; texts in code page 936, announced by a CODEPAGE record right after the start.
class BiffWriter : public SheetCells {
public:
    // The rows one sheet holds.
    static constexpr int maxRows = 65536;

    BiffWriter();
    void text(int row, int column, const QString& text) override;
    void number(int row, int column, double value) override;
    void wholeNumber(int row, int column, qint32 value) override;
    void empty(int row, int column) override;
    // Ends the sheet and answers the whole stream.
    QByteArray finish();

private:
    void record(quint16 type, const QByteArray& body);
    QByteArray cell(int row, int column, quint16 format) const;

    QByteArray m_bytes;
};
