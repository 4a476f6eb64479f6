#pragma once

#include <QString>

#include <optional>

class ListGrid;
class QWidget;

// The narrow door through which one feature runs another's operations. The running program
// implements it; a feature never reaches into another feature's windows.
class ShopOperations {
public:
    virtual ~ShopOperations() = default;
    // The stock list's view of every record in the current zero-stock mode ("全部记录"), from the records
    // it keeps; nothing is read again (writes reach every list through the shop's change feed).
    virtual void showAllStock() = 0;
    // Sets the stock list's zero-stock mode from the stored setting `n0` (which runs "全部记录"); another
    // value, or none, leaves the mode as it is.
    virtual void applyStoredZeroStockMode() = 0;
    // The sales list's view of every sale record ("全部记录" of the sales detail window) with its value lists
    // filled again, from the records it keeps.
    virtual void showAllSales() = 0;
    // Enables or disables the stock-in panel's "修改入库" (the sale panel does, as it opens and closes).
    virtual void setStockChangeEnabled(bool enabled) = 0;
    // Restricts every window for a user other than the super administrator, for the rest of the run.
    virtual void applyLimitedRights() = 0;
    // Writes the desktop shortcut again (its failures are silent).
    virtual void refreshDesktopShortcut() = 0;
    // "导出Excel": asks for a file and writes the list into it as a worksheet, then opens it.
    virtual void exportList(ListGrid* grid, const QString& sheetTitle) = 0;
    // "打 印": the print preview of a list, with the layout of its kind; the sales ticket and the statement
    // name their customer.
    enum class PrintedList {
        Stock,
        Sales,
        Summary,
        SalesTicket,
        Statement,
        DayReport,
        Stocktake,
        Suppliers,
        SupplierStatement,
        Members,
        Analysis
    };
    virtual void printList(ListGrid* grid, PrintedList kind, const QString& customer = {}) = 0;
    // A style number typed at the counter: the style's matrix, from which the user picks a colour and size.
    // Answers the code of the variant chosen, empty when none was; nothing when no style has that number.
    virtual std::optional<QString> pickStyleVariant(const QString& number, QWidget* parent) = 0;
    // After a sale: the main window's scan box takes the focus for the next code.
    virtual void focusScanBox() = 0;
    // The name given at login; empty before a login.
    virtual QString currentUser() const = 0;
    // The folder the automatic backups go to.
    virtual QString backupFolder() const = 0;
};
