#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

class QPainter;
class Settings;

// How this PC's counter prints: the receipt printer (empty: none) with its paper width, the shop's lines
// on the receipt, whether the cash drawer on the printer opens at checkout; the label printer and size,
// and the prefix of codes the program makes.
struct CounterSettings {
    QString receiptPrinter;
    int paperWidthMm = 58; // 58 or 80
    QString shopName, address, phone, closingLine;
    bool cashDrawer = false;
    QString labelPrinter;
    int labelWidthMm = 40, labelHeightMm = 30;
    QString codePrefix;

    static CounterSettings load(const Settings& settings);
    void save(Settings& settings) const;
};

// What a receipt tells of one checkout (a ticket): its number, lines, discounts, returns and tenders.
struct Receipt {
    struct Line {
        QString name, model, quantity, price, amount;
        QString listPrice;     // the unit price before its discount, when there was one
        bool isReturn = false; // a returned item: quantity and amount below 0
    };
    QDateTime time;
    QString ticketNumber;
    QString customerNumber;
    std::vector<Line> lines;
    QString goods, discount, roundOff, returned, cancelled; // "0" or empty when none
    QString total, owed, paid, change;                      // total: what was due (below 0: refunded)
    std::vector<std::pair<QString, QString>> tenders;       // by method; cash as handed over
    QString refundMethod;                                   // set when the ticket refunded
    QString user;
    // The member of the ticket (empty: none), the points it earned (a refund: taken back) and her balances after.
    QString member, pointsEarned, memberBalance, memberPoints;
    bool reprinted = false;
};

// A row of a slip from the receipt printer (a receipt, the day's report). A row with a barcode prints the
// text's Code 128 bars instead of it.
struct SlipRow {
    QString text;
    bool centred = false;
    bool bold = false;
    bool barcode = false;
    bool rule = false; // a dashed line across the whole width of the paper, whatever its size
    static SlipRow dashes() { return {QString(), false, false, false, true}; }
};

namespace ReceiptPrint {

// The receipt's text, row by row, as printed (a row wider than the paper wraps when painted).
std::vector<QString> rows(const Receipt& receipt, const CounterSettings& settings);
// Paints the receipt `widthPx` wide from the top; answers the height used. With `painter` null, only
// measures.
int paint(QPainter* painter, const Receipt& receipt, const CounterSettings& settings, int widthPx, int dpi);
// Prints straight to the receipt printer, no preview, on roll paper of the set width; answers why it could
// not (empty when printed). With the cash drawer set, sends the drawer's kick to the printer's queue.
QString print(const Receipt& receipt, const CounterSettings& settings);
// The same into a PDF file of the set paper width (tests, and a shop without a receipt printer).
QString printToPdf(const Receipt& receipt, const CounterSettings& settings, const QString& path);

// Any slip: painted, printed on the receipt printer (nothing when none is set), or into a PDF file.
int paintSlip(QPainter* painter, const std::vector<SlipRow>& rows, int widthPx, int dpi);
QString printSlip(const std::vector<SlipRow>& rows, const CounterSettings& settings);
QString slipToPdf(const std::vector<SlipRow>& rows, const CounterSettings& settings, const QString& path);

} // namespace ReceiptPrint
