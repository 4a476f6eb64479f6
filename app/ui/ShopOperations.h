#pragma once

#include <QString>

// The narrow door through which one feature runs another's operations. The running program
// implements it; a feature never reaches into another feature's windows.
class ShopOperations {
public:
    virtual ~ShopOperations() = default;
    // Reloads the stock list: every record in the current zero-stock mode.
    virtual void showAllStock() = 0;
    // Reloads the sales list: every sale record.
    virtual void showAllSales() = 0;
    // The name given at login; empty before a login.
    virtual QString currentUser() const = 0;
};
