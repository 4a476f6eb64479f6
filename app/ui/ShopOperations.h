#pragma once

#include <QString>

// The narrow door through which one feature runs another's operations. The running program
// implements it; a feature never reaches into another feature's windows.
class ShopOperations {
public:
    virtual ~ShopOperations() = default;
    // Reloads the stock list: every record in the current zero-stock mode ("全部记录").
    virtual void showAllStock() = 0;
    // Reloads the sales list: every sale record ("全部记录" of the sales detail window).
    virtual void showAllSales() = 0;
    // Refreshes the summary window, shown or not.
    virtual void refreshSummary() = 0;
    // Enables or disables the stock-in panel's "修改入库" (the sale panel does, as it opens and closes).
    virtual void setStockChangeEnabled(bool enabled) = 0;
    // The name given at login; empty before a login.
    virtual QString currentUser() const = 0;
};
