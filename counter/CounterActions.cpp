#include "counter/CounterActions.h"

#include "store/CustomerAccounts.h"
#include "store/SaleWriting.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// A computed number stored as the program shows it: up to 15 significant digits.
double general(double v) { return Texts::toNumber(Texts::general(v)); }

QString lineName(const BasketLine& line, int index) {
    return QStringLiteral("第 %1 行“%2”").arg(index + 1).arg(line.name);
}

qint64 centsOrRefuse(const QString& text, const QString& what) {
    try {
        return Money::typedCents(text, what);
    } catch (const ConversionError& e) {
        throw CheckoutRefused(e.text());
    }
}

} // namespace

namespace CounterActions {

double lineAmount(double price, double quantity) { return general(price * quantity); }
double addAmounts(double a, double b) { return general(a + b); }

CheckoutResult figures(const Basket& basket) {
    if (basket.lines.empty())
        throw CheckoutRefused(QStringLiteral("收银台里还没有商品，请先扫码或输入商品编码。"));
    CheckoutResult r;
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        const int at = int(i);
        double price = 0, quantity = 0;
        try {
            price = Money::typedPrice(line.price, lineName(line, at) + QStringLiteral("的售价"));
            quantity = Money::typedQuantity(line.quantity, lineName(line, at) + QStringLiteral("的数量"));
        } catch (const ConversionError& e) {
            throw CheckoutRefused(e.text(), at);
        }
        if (quantity <= 0)
            throw CheckoutRefused(QStringLiteral("%1的数量必须大于0。").arg(lineName(line, at)), at);
        if (price < 0)
            throw CheckoutRefused(QStringLiteral("%1的售价不能小于0。").arg(lineName(line, at)), at);
        r.amounts.push_back(lineAmount(price, quantity));
        r.total = addAmounts(r.total, r.amounts.back());
    }
    // Arrears and what was paid are whole fen, compared with the total to the fen.
    const qint64 total = Money::cents(r.total);
    const QString owedText = Texts::trimControl(basket.owed);
    const qint64 owed = owedText.isEmpty() ? 0 : centsOrRefuse(owedText, QStringLiteral("欠款金额"));
    r.owed = Money::yuan(owed);
    if (owed < 0)
        throw CheckoutRefused(QStringLiteral("欠款金额不能小于0。"));
    if (owed > total)
        throw CheckoutRefused(
            QStringLiteral("欠款金额 %1 超过了合计金额 %2。").arg(Texts::general(r.owed), Texts::general(r.total)));
    const qint64 due = total - owed;
    const QString paidText = Texts::trimControl(basket.paid);
    const qint64 paid = paidText.isEmpty() ? due : centsOrRefuse(paidText, QStringLiteral("实收金额"));
    r.paid = Money::yuan(paid);
    if (paid < due)
        throw CheckoutRefused(QStringLiteral("实收不足：应收 %1，实收 %2。")
                                  .arg(Texts::general(Money::yuan(due)), Texts::general(r.paid)));
    r.change = Money::yuan(paid - due);
    return r;
}

CheckoutResult checkout(Database& db, const Basket& basket) {
    CheckoutResult r = figures(basket);
    if (Texts::trimControl(basket.day).isEmpty())
        throw CheckoutRefused(QStringLiteral("销售日期不能为空，请输入销售日期（格式：yyyy-mm-dd）。"));
    Transaction tx(db);
    // Each record read once, locked in key order, so that two tills checking out baskets that share
    // records take their locks in the same order and one waits for the other instead of both waiting.
    std::map<qint64, std::optional<SaleWriting::StockForSale>> stock;
    for (const BasketLine& line : basket.lines) {
        stock.emplace(line.stockKey, std::nullopt);
        for (qint64 key : line.morePurchases)
            stock.emplace(key, std::nullopt);
    }
    // Asked all at once (a server answers them in one exchange, still locking them one after the other).
    std::vector<std::pair<Sql, QVariantList>> reads;
    for (const auto& [key, figures] : stock)
        reads.push_back(SaleWriting::stockForSaleStatement(key));
    db.prefetch(reads);
    for (auto& [key, figures] : stock)
        figures = SaleWriting::findStockForSale(db, key);

    // Every line placed on its purchases against what they hold now, before anything is written.
    struct Part {
        size_t line;
        qint64 key;
        double quantity;
    };
    std::vector<Part> parts;
    std::map<qint64, double> taken;
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        std::vector<qint64> purchases{line.stockKey};
        for (qint64 key : line.morePurchases)
            if (std::find(purchases.begin(), purchases.end(), key) == purchases.end())
                purchases.push_back(key);
        double wanted = Texts::toNumber(line.quantity), held = 0;
        for (qint64 key : purchases) {
            const std::optional<SaleWriting::StockForSale>& s = stock.at(key);
            if (!s)
                continue; // deleted meanwhile
            double stored = 0;
            try {
                stored = Texts::toNumber(s->stock);
            } catch (const ConversionError&) {
                throw CheckoutRefused(QStringLiteral("%1的库存数量“%2”不是有效的数字，请先修改入库记录。")
                                          .arg(lineName(line, int(i)), s->stock),
                                      int(i));
            }
            const double left = general(stored - taken[key]);
            held = general(held + std::max(left, 0.0));
            if (wanted <= 0 || left <= 0)
                continue;
            // The whole rest when this purchase holds it (a difference below what texts show is none).
            const double part = wanted <= left + 1e-9 ? wanted : left;
            parts.push_back({i, key, part});
            taken[key] = general(taken[key] + part);
            wanted = general(wanted - part);
        }
        if (wanted > 1e-9)
            throw CheckoutRefused(QStringLiteral("%1库存只有 %2").arg(lineName(line, int(i)), Texts::general(held)),
                                  int(i));
    }

    double owedLeft = r.owed;
    for (const Part& part : parts) {
        const BasketLine& line = basket.lines[part.line];
        const double amount = lineAmount(Texts::toNumber(line.price), part.quantity);
        const double owed = std::min(owedLeft, amount);
        owedLeft = general(owedLeft - owed);
        SaleInput input;
        input.stockKey = part.key;
        input.price = line.price;
        input.quantity = Texts::general(part.quantity);
        input.owed = Texts::general(owed);
        input.day = basket.day;
        input.customerNumber = basket.customerNumber;
        input.customer = basket.customer;
        input.address = basket.address;
        input.contact = basket.contact;
        input.remark = basket.remark;
        input.seller = basket.seller;
        SaleWriting::StockForSale& s = *stock.at(part.key);
        const SaleResult sold = SaleWriting::writeSale(db, input, s);
        // The next sale from the same record goes on from what this one left.
        s.sold = Texts::general(sold.soldQuantity);
        s.soldAmount = Texts::general(sold.soldAmount);
        s.stock = Texts::general(sold.stockQuantity);
        r.saleIds.push_back(sold.saleId);
    }
    if (r.owed > 0)
        CustomerAccounts::settleCredit(db, basket.customer, basket.contact); // a credit she has pays it
    tx.commit(); // the lists learn of the sales from the change feed
    return r;
}

ScanFound lookUp(DataModule& data, const QString& typed) {
    ScanFound found;
    found.code = Texts::trimControl(typed);
    if (found.code.isEmpty())
        throw CheckoutRefused(QStringLiteral("请扫码或输入商品编码，再按回车。"));
    for (QChar c : found.code)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            throw CheckoutRefused(
                QStringLiteral("商品编码“%1”含有不能识别的字符，请重新扫码。")
                    .arg(QString(found.code).remove(QRegularExpression(QStringLiteral("[\\p{Cc}\\p{Cf}]")))));
    const std::vector<DataModule::CodedStock> records = data.stockWithCode(found.code);
    for (const DataModule::CodedStock& s : records)
        if (s.stock > 0)
            found.withStock.push_back(s);
    found.kind = records.empty()           ? ScanFound::Kind::None
                 : found.withStock.empty() ? ScanFound::Kind::NoStock
                                           : ScanFound::Kind::InStock;
    return found;
}

} // namespace CounterActions
