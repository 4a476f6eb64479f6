#pragma once

#include <QString>

#include <vector>

struct CounterSettings;
class QPagedPaintDevice;

// A goods label: the code as a Code 128 barcode with the code in figures under it, the name and model,
// the sale price; `copies` labels of it, one per label page.
struct GoodsLabel {
    QString code, name, model, price;
    int copies = 1;
};

namespace LabelPrint {

// Why a code cannot be a Code 128 barcode (empty when it can): Code 128 holds Latin-1 characters only.
QString refusal(const QString& code);
// Prints the labels on the label printer of the settings, one label per page of the set size; answers why
// it could not (empty when printed).
QString print(const std::vector<GoodsLabel>& labels, const CounterSettings& settings);
// The same into a PDF file.
QString printToPdf(const std::vector<GoodsLabel>& labels, const CounterSettings& settings, const QString& path);

} // namespace LabelPrint
