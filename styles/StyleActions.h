#pragma once

#include "store/engine/Errors.h"
#include "store/engine/Sql.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

class Database;
class DataModule;

// Why a write of size groups or styles was not done; the text says it to the user.
enum class StyleRefusal {
    BadText,          // a name, number, colour or size empty, with control characters, or too long
    Duplicate,        // a colour twice in one style, a size twice in a group, a group's or style's name taken
    BadQuantity,      // a quantity that is not a whole number from 0 to 100,000
    NothingToSave,    // no cell has a quantity
    CodeTaken,        // a code another record or variant holds
    CodeNotAscii,     // a code labels cannot encode
    SizeInUse,        // a size to be removed that a variant uses
    NoSizes,          // a size group without sizes
    ChangedElsewhere, // the style changed (or was made) by another till since the window read it
    Gone,             // the size group or style is no longer there
};

class StyleRefused : public AppError {
public:
    StyleRefused(StyleRefusal reason, const QString& text) : AppError(text), m_reason(reason) {}
    StyleRefusal reason() const { return m_reason; }

private:
    StyleRefusal m_reason;
};

// A size group and its sizes, in order.
struct SizeGroupRecord {
    qint64 id = 0;
    QString name;
    std::vector<qint64> sizeIds;
    QStringList sizes;
};

// A style as stored, with its colours in order.
struct StyleRecord {
    qint64 id = 0;
    QString number, name, category, supplier, season;
    double price = 0, salePrice = 0;
    qint64 sizeGroup = 0;
    qint64 revision = 0;
    std::vector<qint64> colourIds;
    QStringList colours;
};

// A stock-in by style as the window holds it: texts as typed, a quantity per colour and size.
struct StyleStockIn {
    QString number, name, category, supplier, season, price, salePrice, day, remark;
    qint64 sizeGroup = 0;
    QStringList colours; // in their order
    struct Cell {
        int colour = 0;   // its place in `colours`
        qint64 size = 0;  // the size's id
        QString quantity; // as typed; empty or 0: nothing received
        QString code;     // as typed or scanned; empty: the proposed one
    };
    std::vector<Cell> cells;
    // The style the window read (0: a new one) and its revision then.
    qint64 style = 0;
    qint64 revision = 0;
    // "本次付款" to the supplier for the whole stock-in (empty: all of it), and who receives the goods.
    QString paidNow;
    QString user;
};

// What a saved stock-in wrote: the style, its revision now, and per cell written its stock record, its
// code and the quantity received.
struct SavedStockIn {
    qint64 style = 0;
    qint64 revision = 0;
    struct Written {
        qint64 stockKey = 0;
        QString code;
        QString model; // "黑色 M"
        int quantity = 0;
    };
    std::vector<Written> records;
};

// One style's stock by colour and size, summed over the stock records of each variant.
struct StyleMatrix {
    StyleRecord style;
    std::vector<qint64> sizeIds;
    QStringList sizes;
    struct Cell {
        qint64 variant = 0; // 0: no variant yet
        QString code;
        double stock = 0;
        double sold = 0;
    };
    std::vector<std::vector<Cell>> cells; // [colour][size]
};

// A style in the list of styles, with what its stock records hold and sold.
struct StyleSummary {
    qint64 id = 0;
    QString number, name, nameKey, category, season;
    double stock = 0, sold = 0;
};

// The writes and reads of size groups and styles, without widgets; each write runs in one transaction.
namespace StyleActions {

// The largest quantity one cell of a stock-in takes.
inline constexpr int largestCell = 100000;

std::vector<SizeGroupRecord> sizeGroups(Database& db);
std::optional<SizeGroupRecord> sizeGroup(Database& db, qint64 id);
qint64 addSizeGroup(DataModule& data, const QString& name, const QStringList& sizes);
void renameSizeGroup(DataModule& data, qint64 id, const QString& name);
// The group's sizes become these, in this order: a size kept by its name keeps its variants, a new one
// is added; one left out is removed, refused while a variant uses it (naming the style).
void setSizes(DataModule& data, qint64 id, const QStringList& sizes);

// The style of a number (trimmed, ASCII letters in either case), when there is one.
std::optional<StyleRecord> findStyle(Database& db, const QString& number);
std::optional<StyleRecord> styleById(Database& db, qint64 id);
// The code proposed for a colour (its place from 1) and size of a style: "A1001-01-M"; a size whose
// name a label cannot encode is written as its place in the group ("A1001-01-01").
QString proposedCode(const QString& number, int colourPlace, const QString& size, int sizePlace);
// "黑色 M": the model text of a variant's stock records.
QString modelOf(const QString& colour, const QString& size);

// Writes the style (made, or changed where the window changed it) and one stock record per cell with a
// quantity, each knowing its variant; everything or nothing.
SavedStockIn saveStockIn(DataModule& data, const StyleStockIn& in);

StyleMatrix matrixOf(Database& db, qint64 style);
std::vector<StyleSummary> styleList(Database& db);
// The statement styleList() reads.
Sql styleListStatement();
// Every style's number and season, by number (what a window proposes).
std::vector<std::pair<QString, QString>> styleNumbers(Database& db);

} // namespace StyleActions
