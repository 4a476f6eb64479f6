#pragma once

#include "app/ui/GridColumn.h"

// The 15 columns of the stock list; `goodsTitle` is the edition's upper title of the first four.
QVector<GridColumn> stockListColumns(const QString& goodsTitle);
