#pragma once

#include "app/ListGridModel.h"

// The 15 columns of the stock list; `goodsTitle` is the edition's upper title of the first four.
QVector<GridColumn> stockListColumns(const QString& goodsTitle);
