#pragma once

#include <QString>

class Database;

// Fills an empty shop database with a realistic clothing shop: stock records with Chinese item
// names, sizes, suppliers and remarks over ten years, and sales taken from them with customers.
// The same seed gives the same shop.
struct ShopSize {
    int stockRecords = 100000;
    int saleRecords = 300000;
    bool dateOrder = true; // rows written in date order, as a shop writes them; false: random order
};
void generateShop(Database& db, const ShopSize& size, unsigned seed = 20261213);

// A realistic item name ("韩版纯棉修身衬衫"), for throughput figures.
QString sampleItemName(unsigned index);
