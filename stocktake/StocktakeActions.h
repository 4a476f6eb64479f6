#pragma once

#include "store/engine/Errors.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <vector>

class Database;

// Why a stocktake write was not done; the text says it to the user.
enum class StocktakeRefusal {
    NoRight,      // the user may not take stock
    BadName,      // a sheet's name empty or too long, or a scope without its value
    Overlap,      // another open sheet counts some of the same stock records
    NotCounting,  // the sheet was posted or cancelled (perhaps by another till)
    BadCode,      // an empty code, control characters in it, or too long
    BadQuantity,  // not a number, below 0 or above 1,000,000
    OutOfScope,   // a code the shop has, but not in the sheet's scope
    BadFile,      // a count file that is not text, or has bad lines
    RecordChanged // a stock record deleted or changed by another till since the differences were shown
};

class StocktakeRefused : public AppError {
public:
    StocktakeRefused(StocktakeRefusal reason, const QString& text) : AppError(text), m_reason(reason) {}
    StocktakeRefusal reason() const { return m_reason; }

private:
    StocktakeRefusal m_reason;
};

// Which stock records a sheet counts.
struct StocktakeScope {
    enum class Kind { All, Category, Supplier, Season, Styles };
    Kind kind = Kind::All;
    QString value;              // the category, supplier or season
    std::vector<qint64> styles; // the chosen styles
    // "全部商品", "类别“外套”", …
    QString describe() const;
};

// A count sheet as stored.
struct StocktakeSheet {
    qint64 id = 0;
    QString name;
    StocktakeScope scope;
    QString state; // Schema::Stocktake::counting, posted or cancelled
    QString openedBy, openedAt, closedBy, closedAt;
    // "盘点中", "已过账", "已作废"
    QString stateText() const;
};

// One code counted: what the window's count grid shows.
struct CountRow {
    QString code, name, model;
    double book = 0;    // the scope's stock of the code when it was last counted
    double counted = 0; // what was counted
    double now = 0;     // the scope's stock of the code now
    bool unknown = false;
    QString countedAt, user;
    double difference() const { return counted - book; }
    // The code was sold or received since it was last counted.
    bool movedSince() const;
};

// A code's difference as posting would move it: which stock records change by how much.
struct DifferenceRow {
    QString code, name, model;
    double book = 0, counted = 0, difference = 0;
    double amount = 0; // the difference at the changed records' purchase prices
    double price() const { return difference == 0 ? 0 : amount / difference; }
    bool wasCounted = true;
};
// A stock record as the differences read it: posting stops when it is gone or changed meanwhile.
struct SeenRecord {
    QString code, name, model, day;
    double price = 0, quantity = 0; // 1, 2
};
struct StocktakeDifferences {
    std::vector<DifferenceRow> counted; // the codes counted whose count differs from the book
    // The codes of the scope not counted whose book is not 0, as if counted 0 (listed when asked for).
    std::vector<DifferenceRow> uncounted;
    double uncountedBook = 0, uncountedAmount = 0; // their book quantity and its amount
    std::vector<CountRow> unknown;                 // codes no stock record has: a stock-in is needed first
    double surplus = 0, surplusAmount = 0, shortage = 0, shortageAmount = 0; // of the counted codes
    int uncountedCodes = 0;               // every code of the scope not counted, book 0 included
    std::map<qint64, SeenRecord> records; // the stock records of the codes listed, by key
};

// What a posting did.
struct PostedStocktake {
    int adjustments = 0; // stock records changed
    double surplus = 0, surplusAmount = 0, shortage = 0, shortageAmount = 0;
    int unknownLeft = 0; // codes counted that no stock record has, not posted
};

namespace StocktakeActions {

// The super administrator, or a user it allowed.
bool mayTakeStock(Database& db, const QString& user);
void allowStocktake(Database& db, const QString& user, bool allowed);

// Opens a sheet on `scope` for `user`: refused when another sheet still counting covers some of the same stock
// records (its name in the message). Answers the new sheet's key.
qint64 open(Database& db, const QString& name, const StocktakeScope& scope, const QString& user);
// What a scope can be chosen from: the shop's categories, suppliers or seasons (trimmed, each once, in order).
QStringList scopeValues(Database& db, StocktakeScope::Kind kind);
// The styles: key and "number name".
std::vector<std::pair<qint64, QString>> styleChoices(Database& db);
// Every sheet, the newest first.
std::vector<StocktakeSheet> sheets(Database& db);
StocktakeSheet sheet(Database& db, qint64 id);

// A scan or a typed count of `code`: adds `quantity` to its count, or with `replace` sets it. The code's book
// quantity in the sheet's scope is kept with the count. A code no stock record has is counted apart as unknown;
// one the shop has outside the scope is refused. Answers the code's line as it now stands.
CountRow count(Database& db, qint64 sheet, const QString& code, const QString& quantity, bool replace,
               const QString& user);
// A handheld scanner's file (text or CSV, UTF-8 or GBK: a code and a quantity a line, or a code alone for one
// piece; blank lines and a header allowed) added to the sheet's counts, all or nothing. Answers the lines read.
struct ImportedCounts {
    int lines = 0, codes = 0;
    double pieces = 0;
};
ImportedCounts importCounts(Database& db, qint64 sheet, const QString& file, const QString& user);
// The same from the file's bytes.
ImportedCounts importCountBytes(Database& db, qint64 sheet, const QByteArray& bytes, const QString& user);

// The sheet's lines, codes in the order first counted.
std::vector<CountRow> countRows(Database& db, qint64 sheet);
// The differences posting would move now; the codes not counted one by one with `withUncounted`, else only
// their number and book. A sheet posted: what it moved.
StocktakeDifferences differences(Database& db, qint64 sheet, bool withUncounted = false);
// Posts the sheet in one transaction: each difference moves the purchase quantities of its code's stock records
// (a shortage from the oldest purchase with stock on, a surplus onto the newest purchase) with one adjustment
// row each; the codes not counted are left or, with `uncountedAsZero`, counted as 0. `seen` is what the user
// was shown: a record among them deleted or changed since stops the posting, naming it.
PostedStocktake post(Database& db, qint64 sheet, bool uncountedAsZero, const StocktakeDifferences& seen,
                     const QString& user);
// Cancels a sheet still counting: nothing of the stock changes.
void cancel(Database& db, qint64 sheet, const QString& user);

} // namespace StocktakeActions
