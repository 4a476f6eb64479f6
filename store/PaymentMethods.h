#pragma once

#include <QStringList>

class Database;

namespace PaymentMethods {

// The shop's payment methods in their order; 现金 always among them, first when the table lacks it.
QStringList names(Database& db);

} // namespace PaymentMethods
