/*
 * Turns a basket of typed texts into exact sums and then into stored records. figures() does the
 * arithmetic without a database: it prices the lines, spreads ticket discounts and rounding, works
 * out debt, tenders, change or refund, and throws CheckoutRefused at the first thing that does not
 * fit. checkout() runs it once on the texts alone, then again inside a transaction with the rules
 * and arrears read there, places the sale lines on the purchases that hold the goods, and writes
 * the ticket, its lines, tenders and member entries before one commit. Sums are compared and
 * divided as whole fen in qint64, while doubles go through general() after each step so that
 * binary remainders do not build up. lookUp() stands apart and finds the stock for a scanned code.
 */
#include "counter/CounterActions.h"

#include "app/core/Clock.h"
#include "store/CustomerAccounts.h"
#include "store/MemberAccounts.h"
#include "store/PaymentMethods.h"
#include "store/SaleWriting.h"
#include "store/Tickets.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

namespace {

// A computed number stored as the program shows it: up to 15 significant digits.
double general(double v) { return Texts::toNumber(Texts::general(v)); }
QString yuanText(qint64 cents) { return Texts::general(Money::yuan(cents)); }

// Takes the zero-based index and shows it one-based, so index 0 reads as 第 1 行.
QString lineName(const BasketLine& line, int index) {
    return QStringLiteral("第 %1 行“%2”").arg(index + 1).arg(line.name);
}

// Turns a text that is not an amount into a refusal of the checkout. The line number goes along
// with it; -1 means the text belongs to the ticket and not to one line.
qint64 centsOrRefuse(const QString& text, const QString& what, int line = -1) {
    try {
        return Money::typedCents(text, what);
    } catch (const ConversionError& e) {
        throw CheckoutRefused(e.text(), line);
    }
}

// A discount as typed: a share off ("10%", "9折", "95折") or an amount off.
struct Discount {
    enum class Kind { None, Rate, Amount } kind = Kind::None;
    double rate = 0; // the share taken off, 0..1
    qint64 cents = 0;
};

// The last character decides the kind: a percent sign or 折 makes a rate, anything else is an
// amount off. "10%" gives rate 0.1, and a blank text gives Kind::None. Rates come back as a share
// between 0 and 1, amounts as fen that are not negative; whether an amount exceeds what it is
// taken from is left to figures().
Discount discountOf(const QString& typed, const QString& what, int line) {
    Discount d;
    QString t = Texts::trimControl(typed);
    if (t.isEmpty())
        return d;
    // The message quotes the whole typed text t, suffix included, and not just the figures that
    // could not be read.
    auto number = [&](const QString& figures) {
        try {
            return Texts::toNumber(figures.trimmed());
        } catch (const ConversionError&) {
            throw CheckoutRefused(QStringLiteral("%1“%2”不是有效的折扣（可以输入 10%、9折 或优惠金额）。").arg(what, t),
                                  line);
        }
    };
    // 0xFF05 is the full-width percent sign that Chinese input methods produce.
    if (t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0xFF05))) {
        const double percent = number(t.chopped(1));
        if (percent < 0 || percent > 100)
            throw CheckoutRefused(QStringLiteral("%1不能超过100%，也不能小于0。").arg(what), line);
        d.kind = Discount::Kind::Rate;
        d.rate = percent / 100;
        return d;
    }
    if (t.endsWith(QChar(0x6298))) { // 折: "9折" pays 90 %, "95折" 95 %
        double tenths = number(t.chopped(1));
        // 95折 is read as 9.5 tenths and gives the rate 1 - 0.95 = 0.05, while 9折 stays at 9 and
        // gives 0.1.
        if (tenths >= 10 && tenths < 100)
            tenths /= 10;
        if (tenths < 0 || tenths > 10)
            throw CheckoutRefused(QStringLiteral("%1“%2”不对：折扣应在 0折 到 10折 之间。").arg(what, t), line);
        d.kind = Discount::Kind::Rate;
        d.rate = 1 - tenths / 10;
        return d;
    }
    d.kind = Discount::Kind::Amount;
    d.cents = centsOrRefuse(t, what, line);
    if (d.cents < 0)
        throw CheckoutRefused(QStringLiteral("%1不能小于0。").arg(what), line);
    return d;
}

// The tolerance accepts a quantity that is an integer but for a binary remainder. Requiring at
// least 1 also keeps partsOf() from dividing by zero pieces.
bool whole(double q) { return std::fabs(q - std::round(q)) < 1e-9 && q >= 1; }

// `net` fen over `quantity` pieces at whole-fen prices: pieces at one price, and the odd fen one each on some of
// them. Nothing when the quantity is not whole and the amount does not divide into it.
std::optional<std::vector<PricedPart>> partsOf(qint64 net, double quantity) {
    if (whole(quantity)) {
        const qint64 pieces = qint64(std::llround(quantity));
        // 1000 fen over 3 pieces gives base 333 and odd 1: two pieces at 3.33 and one at 3.34,
        // together exactly 10.00.
        const qint64 base = net / pieces, odd = net % pieces;
        std::vector<PricedPart> out;
        // A group without pieces is left out, so an amount that divides evenly gives a single
        // part.
        if (pieces - odd > 0)
            out.push_back({double(pieces - odd), yuanText(base)});
        if (odd > 0)
            out.push_back({double(odd), yuanText(base + 1)});
        return out;
    }
    // A broken quantity has to go at one whole-fen price that multiplies back to the amount. 300
    // fen over 1.5 works at 200 fen; 100 fen over 1.5 would need 67, which gives 100.5, so there
    // is no answer.
    const qint64 unit = qint64(std::llround(double(net) / quantity));
    if (std::fabs(double(unit) * quantity - double(net)) > 1e-6)
        return std::nullopt;
    return std::vector<PricedPart>{{quantity, yuanText(unit)}};
}

// Adds up the parts with the same rounding that checkout() applies to each record it writes, so
// the line's amount agrees with the sum of its records.
double amountOf(const std::vector<PricedPart>& parts) {
    double sum = 0;
    for (const PricedPart& p : parts)
        sum = general(sum + CounterActions::lineAmount(Texts::toNumber(p.price), p.quantity));
    return sum;
}

} // namespace

namespace CounterActions {

// Shared by the figures and the writing so that both arrive at the same number. Without general(),
// 0.1 times 3 would come out as 0.30000000000000004.
double lineAmount(double price, double quantity) { return general(price * quantity); }
double addAmounts(double a, double b) { return general(a + b); }

// The order of the steps matters: line discounts, the member's tier, the ticket's discount,
// rounding off, debt, payments, and the seller's rights last. Each step works on what the one
// before left, and a password is asked for only when nothing else stands against the ticket. The
// basket is not changed, and the first problem found is thrown.
CheckoutResult figures(const Basket& basket, const Rules& rules) {
    if (basket.lines.empty())
        throw CheckoutRefused(QStringLiteral("收银台里还没有商品，请先扫码或输入商品编码。"));
    CheckoutResult r;
    const size_t n = basket.lines.size();
    // amounts, parts and lineDiscounts run parallel to basket.lines. Amounts carry a sign: sale
    // lines are positive or zero, return lines negative or zero.
    r.amounts.assign(n, 0);
    r.parts.assign(n, {});
    r.lineDiscounts.assign(n, 0);
    std::vector<double> quantities(n, 0), listAmounts(n, 0), lineRates(n, 0);
    // Lines whose discount is the member's tier's: not limited by the seller's largest discount.
    std::vector<bool> tierLine(n, false);
    qint64 returnedCents = 0;
    for (size_t i = 0; i < n; ++i) {
        const BasketLine& line = basket.lines[i];
        const int at = int(i);
        double price = 0, quantity = 0;
        try {
            price = Money::typedPrice(line.price, lineName(line, at) + QStringLiteral("的售价"));
            quantity = Money::typedQuantity(line.quantity, lineName(line, at) + QStringLiteral("的数量"));
        } catch (const ConversionError& e) {
            // The line's index goes with the refusal, so the caller can tell which line it is
            // about.
            throw CheckoutRefused(e.text(), at);
        }
        // Returns are typed with a positive quantity too. The sign comes from isReturn, here and
        // again when checkout() writes the record.
        if (quantity <= 0)
            throw CheckoutRefused(QStringLiteral("%1的数量必须大于0。").arg(lineName(line, at)), at);
        if (price < 0)
            throw CheckoutRefused(QStringLiteral("%1的售价不能小于0。").arg(lineName(line, at)), at);
        quantities[i] = quantity;
        listAmounts[i] = lineAmount(price, quantity);
        if (line.isReturn) {
            r.hasReturns = true;
            if (!Texts::trimControl(line.discount).isEmpty())
                throw CheckoutRefused(QStringLiteral("%1是退货，不能打折。").arg(lineName(line, at)), at);
            r.amounts[i] = -listAmounts[i];
            r.parts[i] = {{quantity, Texts::general(price)}};
            returnedCents += Money::cents(listAmounts[i]);
            // A return is finished here. It stays out of goods, the tier discount and the
            // spreading below, and enters the sums through returnedCents alone.
            continue;
        }
        // goods adds up list amounts before any discount. The ticket's total discount is later
        // measured from it.
        r.goods = addAmounts(r.goods, listAmounts[i]);
        const Discount d = discountOf(line.discount, lineName(line, at) + QStringLiteral("的折扣"), at);
        switch (d.kind) {
        case Discount::Kind::None:
            r.parts[i] = {{quantity, Texts::general(price)}};
            break;
        case Discount::Kind::Rate: {
            // The unit price is rounded to whole fen first and multiplied afterwards. At 9折, 9.99
            // becomes 8.99, so three pieces cost 26.97 and not 26.973.
            const qint64 unit = qint64(std::llround(price * 100 * (1 - d.rate)));
            r.parts[i] = {{quantity, yuanText(unit)}};
            break;
        }
        case Discount::Kind::Amount: {
            // An amount typed on a line is taken off the whole line and not off each piece.
            const qint64 list = Money::cents(listAmounts[i]);
            if (d.cents > list)
                throw CheckoutRefused(QStringLiteral("%1的优惠 %2 超过了这一行的金额 %3。")
                                          .arg(lineName(line, at), yuanText(d.cents), Texts::general(listAmounts[i])),
                                      at);
            // Empty when the quantity is broken and no whole-fen unit price gives the reduced
            // amount exactly. The seller is then sent to a rate, which is rounded per unit and
            // does not have this problem.
            const std::optional<std::vector<PricedPart>> parts = partsOf(list - d.cents, quantity);
            if (!parts)
                throw CheckoutRefused(
                    QStringLiteral("%1的数量不是整数，优惠金额分不到每一件上，请改用折扣率（如 9折）。")
                        .arg(lineName(line, at)),
                    at);
            r.parts[i] = *parts;
            break;
        }
        }
        r.amounts[i] = amountOf(r.parts[i]);
        // The member's tier discount when it is larger than the one typed.
        if (basket.member > 0 && basket.memberDiscount > 0) {
            // memberDiscount is a percentage, unlike Discount::rate, which is a share. The two
            // discounts do not add up; the lower amount counts. At price 20 with 10% typed and a
            // tier of 15, the line goes from 18.00 to 17.00. When both come to the same fen, the
            // typed one stays and the line still counts towards the seller's limit.
            const qint64 unit = qint64(std::llround(price * 100 * (1 - basket.memberDiscount / 100)));
            const std::vector<PricedPart> tier{{quantity, yuanText(unit)}};
            if (Money::cents(amountOf(tier)) < Money::cents(r.amounts[i])) {
                r.parts[i] = tier;
                r.amounts[i] = amountOf(tier);
                tierLine[i] = true;
            }
        }
        // The share really taken off after rounding to fen, measured on the amounts. A line with a
        // list amount of zero has no rate, which also avoids dividing by zero.
        lineRates[i] = listAmounts[i] > 0 ? 1 - r.amounts[i] / listAmounts[i] : 0;
    }

    // The ticket's discount, on the sale lines as their own discounts left them.
    qint64 sales = 0;
    for (size_t i = 0; i < n; ++i)
        if (!basket.lines[i].isReturn)
            sales += Money::cents(r.amounts[i]);
    const Discount ticket = discountOf(basket.ticketDiscount, QStringLiteral("整单优惠"), -1);
    qint64 ticketCents = 0;
    // A rate becomes fen once, on the sum of the sale lines: 5% of 123.45 is 617.25 fen, rounded
    // to 617. From here on both kinds of ticket discount are just ticketCents.
    if (ticket.kind == Discount::Kind::Rate)
        ticketCents = qint64(std::llround(double(sales) * ticket.rate));
    else if (ticket.kind == Discount::Kind::Amount)
        ticketCents = ticket.cents;
    // Returns do not count here: a ticket discount may use up the goods sold but not go beyond
    // them.
    if (ticketCents > sales)
        throw CheckoutRefused(
            QStringLiteral("整单优惠 %1 超过了商品金额 %2。").arg(yuanText(ticketCents), yuanText(sales)));
    const double ticketRate = sales > 0 ? double(ticketCents) / double(sales) : 0;

    qint64 cancelled = 0;
    // cancels may be shorter than the basket, or empty when no arrears were looked up; lines past
    // its end cancel nothing. A line cannot cancel more than it gives back.
    for (size_t i = 0; i < n && i < rules.cancels.size(); ++i)
        if (basket.lines[i].isReturn)
            cancelled += std::min(rules.cancels[i], Money::cents(listAmounts[i]));
    r.cancelled = Money::yuan(cancelled);
    r.returned = Money::yuan(returnedCents);

    // Rounding off what is to be paid, never what is paid back.
    const qint64 before = sales - ticketCents - returnedCents + cancelled;
    qint64 roundOff = 0;
    // Cuts down to the unit below: from 12.78, Yuan takes off 0.78 and HalfYuan 0.28. The test for
    // a positive sum matters because % on a negative number gives a negative remainder.
    if (before > 0 && basket.roundOff == RoundOff::Yuan)
        roundOff = before % 100;
    else if (before > 0 && basket.roundOff == RoundOff::HalfYuan)
        roundOff = before % 50;
    r.roundOff = Money::yuan(roundOff);

    // The ticket's discount and rounding-off spread over the sale lines of whole quantities, in whole fen by
    // their amounts, the odd fen on the first lines that can take one.
    if (const qint64 spread = ticketCents + roundOff; spread > 0) {
        std::vector<size_t> takers;
        qint64 base = 0;
        // A broken quantity could fail to divide into whole-fen prices, so such lines take no
        // share and partsOf() below can rely on whole pieces.
        for (size_t i = 0; i < n; ++i)
            if (!basket.lines[i].isReturn && whole(quantities[i]) && Money::cents(r.amounts[i]) > 0) {
                takers.push_back(i);
                base += Money::cents(r.amounts[i]);
            }
        // Also what lets the loop over the odd fen end: with base at least as large as spread,
        // some line can still take a fen as long as any is left, and takers is not empty.
        if (base < spread)
            throw CheckoutRefused(
                takers.empty() ? QStringLiteral("整单优惠和抹零只能分到数量为整数的商品上，这一单没有。")
                               : QStringLiteral("整单优惠和抹零超过了数量为整数的商品的金额 %1。").arg(yuanText(base)));
        std::map<size_t, qint64> share;
        qint64 given = 0;
        for (size_t i : takers) {
            // Rounded down, so the shares never add up to more than spread. For 100 fen over three
            // lines of 333 each share is 33, which leaves one fen.
            share[i] = qint64(static_cast<long double>(spread) * Money::cents(r.amounts[i]) / base);
            given += share[i];
        }
        // Hands out the remainder one fen at a time, going round the lines and passing over those
        // already reduced to zero. In the example above the first line ends with 34 and the others
        // with 33.
        for (size_t k = 0; given < spread; k = (k + 1) % takers.size())
            if (share[takers[k]] < Money::cents(r.amounts[takers[k]])) {
                ++share[takers[k]];
                ++given;
            }
        for (size_t i : takers) {
            // Dereferenced without a test because takers holds whole quantities alone, and for
            // those partsOf() has an answer every time. The line is divided into pieces afresh,
            // which replaces the parts its own discount had made.
            r.parts[i] = *partsOf(Money::cents(r.amounts[i]) - share[i], quantities[i]);
            r.amounts[i] = amountOf(r.parts[i]);
        }
    }
    double salesAfter = 0;
    for (size_t i = 0; i < n; ++i) {
        if (basket.lines[i].isReturn)
            continue;
        salesAfter = addAmounts(salesAfter, r.amounts[i]);
        // Measured from the list amount, so it holds the line's own or tier discount together with
        // its share of the ticket's discount and rounding.
        r.lineDiscounts[i] = Money::yuan(Money::cents(listAmounts[i]) - Money::cents(r.amounts[i]));
        // Both discounts are combined by multiplying what remains: 10% on the line and 5% on the
        // ticket make 100 * (1 - 0.9 * 0.95) = 14.5%. A tier line counts as 0 for its own part but
        // still carries the ticket's rate. Rounding off is not in ticketRate, so it does not count
        // against the seller.
        r.largestRate = std::max(r.largestRate, 100 * (1 - (1 - (tierLine[i] ? 0 : lineRates[i])) * (1 - ticketRate)));
    }
    // Taken from the two totals in fen; the rounding is inside it as well, because it was spread
    // over the lines.
    r.discount = Money::yuan(Money::cents(r.goods) - Money::cents(salesAfter));

    // What is due: the sales after discounts less what the returns give back.
    const qint64 due = Money::cents(salesAfter) - returnedCents + cancelled;
    r.total = Money::yuan(due);
    const QString owedText = Texts::trimControl(basket.owed);
    const qint64 owed = owedText.isEmpty() ? 0 : centsOrRefuse(owedText, QStringLiteral("欠款金额"));
    r.owed = Money::yuan(owed);
    if (owed < 0)
        throw CheckoutRefused(QStringLiteral("欠款金额不能小于0。"));
    // With nothing due the limit is 0, so a refund ticket accepts no debt other than a blank or
    // zero one.
    if (owed > std::max<qint64>(due, 0))
        throw CheckoutRefused(due > 0
                                  ? QStringLiteral("欠款金额 %1 超过了合计金额 %2。").arg(yuanText(owed), yuanText(due))
                                  : QStringLiteral("这一单不需要收款，不能欠款。"));
    const qint64 toPay = due - owed;

    // An empty list of methods accepts any name, which lets the basket be worked out before the
    // shop's methods are read. Stored value needs no entry in the list when there is a member.
    auto known = [&](const QString& method) {
        return rules.methods.isEmpty() || rules.methods.contains(method) ||
               (basket.member > 0 && method == storedValueMethod);
    };
    qint64 cash = 0, other = 0;
    bool cashTyped = false;
    // Several payments by one method are merged into one tender. The map sorts by name, so order
    // keeps the sequence in which the methods first appeared.
    std::map<QString, qint64> byMethod;
    std::vector<QString> order;
    // Stored value, a member's only, as any other method that gives no change.
    if (const QString typed = Texts::trimControl(basket.storedValue); !typed.isEmpty()) {
        if (basket.member <= 0)
            throw CheckoutRefused(QStringLiteral("只有会员才能用储值付款，请先刷会员卡或输入手机号。"));
        const qint64 c = centsOrRefuse(typed, QStringLiteral("储值付款"));
        if (c < 0)
            throw CheckoutRefused(QStringLiteral("储值付款不能小于0。"));
        // A typed zero counts as not using stored value, so no tender is made for it.
        if (c > 0) {
            order.push_back(storedValueMethod);
            byMethod[storedValueMethod] = c;
            other += c;
            r.storedValue = Money::yuan(c);
        }
    }
    // Points redeemed at the shop's rate, to the fen.
    if (const QString typed = Texts::trimControl(basket.redeemPoints); !typed.isEmpty()) {
        if (basket.member <= 0)
            throw CheckoutRefused(QStringLiteral("只有会员才能用积分抵现，请先刷会员卡或输入手机号。"));
        // Tells whether the whole text was an integer, and hides the function whole() inside this
        // block. Texts such as "12.5" are refused.
        bool whole = false;
        const qint64 points = typed.toLongLong(&whole);
        if (!whole || points < 0)
            throw CheckoutRefused(QStringLiteral("抵现积分“%1”要填整数。").arg(typed));
        if (points > 0) {
            if (basket.redeemRate <= 0)
                throw CheckoutRefused(QStringLiteral("本店的积分不能抵现（可在“会员等级”里设置）。"));
            // The points must come to whole fen. At 250 points to the yuan, gcd(250, 100) is 50
            // and the message asks for multiples of 5, since 5 points are worth exactly 2 fen.
            if ((points * 100) % basket.redeemRate != 0)
                throw CheckoutRefused(QStringLiteral("%1 积分抵不成整分钱：每 %2 积分抵 1 元，请填 %3 的倍数。")
                                          .arg(points)
                                          .arg(basket.redeemRate)
                                          .arg(basket.redeemRate / std::gcd(basket.redeemRate, 100)));
            // Divides without remainder because of the test above.
            const qint64 c = points * 100 / basket.redeemRate;
            order.push_back(pointsMethod);
            byMethod[pointsMethod] = c;
            other += c;
            r.pointsRedeemed = points;
            r.redeemedValue = Money::yuan(c);
        }
    }
    // Rows without an amount, or with zero, are skipped before their method is looked at, so a row
    // with just a method chosen does not stop the checkout.
    for (const TenderInput& t : basket.tenders) {
        const QString amountText = Texts::trimControl(t.amount);
        if (amountText.isEmpty())
            continue;
        const QString method = Texts::trimControl(t.method);
        const qint64 c = centsOrRefuse(amountText, QStringLiteral("“%1”的付款金额").arg(method));
        if (c < 0)
            throw CheckoutRefused(QStringLiteral("“%1”的付款金额不能小于0。").arg(method));
        if (c == 0)
            continue;
        if (method.isEmpty())
            throw CheckoutRefused(QStringLiteral("付款金额 %1 没有选择付款方式。").arg(yuanText(c)));
        if (!known(method))
            throw CheckoutRefused(QStringLiteral("付款方式“%1”已经不能使用（可能已被删除），请重新选择。").arg(method));
        // Cash is added up apart from the other methods because change can be given from it alone.
        // It is joined by the sum typed as received further down.
        if (method == Schema::PaymentMethod::cash) {
            cash += c;
            cashTyped = true;
            continue;
        }
        if (!byMethod.count(method))
            order.push_back(method);
        byMethod[method] += c;
        other += c;
    }
    const QString paidText = Texts::trimControl(basket.paid);
    if (!paidText.isEmpty()) {
        const qint64 c = centsOrRefuse(paidText, QStringLiteral("实收金额"));
        if (c < 0)
            throw CheckoutRefused(QStringLiteral("实收金额不能小于0。"));
        cash += c;
        cashTyped = true;
    }
    // A refund takes no payment. It becomes one tender with a negative amount, in cash unless
    // another method is chosen. When it goes to stored value, storedValue turns negative too, and
    // checkout() reads that sign as money going back to the member.
    if (toPay < 0) {
        if (cash > 0 || other > 0)
            throw CheckoutRefused(
                QStringLiteral("这一单应退款 %1 元，不需要收款：请清空实收和付款金额。").arg(yuanText(-toPay)));
        r.refund = Money::yuan(-toPay);
        r.refundMethod = Texts::trimControl(basket.refundMethod).isEmpty() ? Schema::PaymentMethod::cash
                                                                           : Texts::trimControl(basket.refundMethod);
        if (!known(r.refundMethod))
            throw CheckoutRefused(
                QStringLiteral("付款方式“%1”已经不能使用（可能已被删除），请重新选择退款方式。").arg(r.refundMethod));
        r.tenders.push_back({r.refundMethod, -r.refund});
        if (r.refundMethod == storedValueMethod)
            r.storedValue = -r.refund;
    } else {
        // Keeps change from exceeding the cash: with other at most toPay, whatever is over can
        // only come from cash.
        if (other > toPay)
            throw CheckoutRefused(QStringLiteral("非现金付款合计 %1 超过了应收金额 %2（只有现金可以找零）。")
                                      .arg(yuanText(other), yuanText(toPay)));
        // With no cash typed the rest is taken as paid exactly: 50 due with 30 by card makes 20 in
        // cash. A received sum typed as 0 does count as typed, so the ticket is then refused as
        // short unless the other methods cover it.
        if (!cashTyped)
            cash = toPay - other; // the rest in cash
        if (cash + other < toPay)
            throw CheckoutRefused(
                QStringLiteral("实收不足：应收 %1，实收 %2。").arg(yuanText(toPay), yuanText(cash + other)));
        // For 87 due and 100 handed over, paid is 100, change is 13 and the cash tender is 87, the
        // sum that stays in the till.
        const qint64 change = cash + other - toPay;
        r.paid = Money::yuan(cash + other);
        r.change = Money::yuan(change);
        if (cash - change > 0)
            r.tenders.push_back({Schema::PaymentMethod::cash, Money::yuan(cash - change)});
        for (const QString& m : order)
            r.tenders.push_back({m, Money::yuan(byMethod[m])});
    }

    // Rights: a discount above the seller's limit, and every return by a user other than the super
    // administrator, need her password for this ticket.
    if (rules.checkRights && Texts::trimControl(basket.approvedBy).isEmpty()) {
        // The small margin keeps a rate exactly at the limit from being refused for a binary
        // remainder.
        if (r.largestRate > rules.maxDiscount + 1e-6)
            throw CheckoutRefused(
                QStringLiteral("折扣 %1% 超过了您的最大折扣 %2%，需要超级管理员的密码。")
                    .arg(Texts::general(Texts::roundTwo(r.largestRate)), Texts::general(rules.maxDiscount)),
                -1, true);
        if (r.hasReturns && basket.seller != Schema::superAdministrator)
            throw CheckoutRefused(QStringLiteral("退货需要超级管理员的密码。"), -1, true);
    }
    return r;
}

double maxDiscount(Database& db, const QString& user) { return Tickets::maxDiscount(db, user); }

void setMaxDiscount(Database& db, const QString& user, double percent) { Tickets::setMaxDiscount(db, user, percent); }

QStringList paymentMethods(Database& db) { return PaymentMethods::names(db); }

void addPaymentMethod(Database& db, const QString& typed) {
    const QString name = Texts::trimControl(typed);
    if (name.isEmpty())
        throw AppError(QStringLiteral("请输入付款方式的名称。"));
    if (name.size() > 20)
        throw AppError(QStringLiteral("付款方式的名称太长了（最多 20 个字）。"));
    // checkout() books arrears cancelled by a return as payments under this name. A shop's own
    // method of that name could not be told apart from them.
    if (name == cancelMethod)
        throw AppError(QStringLiteral("“%1”是程序自己记账用的，不能作为付款方式。").arg(name));
    // The check for a duplicate, the next position and the insert share one transaction.
    Transaction tx(db);
    if (paymentMethods(db).contains(name))
        throw AppError(QStringLiteral("付款方式“%1”已经有了。").arg(name));
    // The new method goes after the highest position. coalesce makes that 0 for an empty table, so
    // the first method gets 1.
    Statement last = db.prepare(QStringLiteral("select coalesce(max(position),0) from payment_methods"));
    last.step();
    const qint64 position = last.integer(0) + 1;
    // Lets go of the finished query before the insert runs on the same connection.
    last = Statement();
    db.insert(Schema::PaymentMethod::table,
              {{Schema::PaymentMethod::name, name}, {Schema::PaymentMethod::position, position}},
              Schema::PaymentMethod::id);
    tx.commit();
}

// Cash has to stay because figures() falls back to it for the unpaid rest and for refunds. A name
// that is not in the table deletes nothing and raises no error.
void removePaymentMethod(Database& db, const QString& name) {
    if (name == Schema::PaymentMethod::cash)
        throw AppError(QStringLiteral("“现金”不能删除。"));
    db.execute(QStringLiteral("delete from payment_methods where name=?"), {name});
}

namespace {

// A sale a return line gives back, as stored.
struct Returned {
    qint64 id = 0;
    QString name, model, code, category, purchasePrice, day2, customer, contact;
    double sold = 0, owed = 0, returnedBefore = 0, price = 0;
    // -1 stands for a sale that names no stock record.
    qint64 stockKey = -1;
};

// The order of the columns is a contract with readReturned(), which reads them by position. The
// subquery adds up the records that earlier returns of this sale produced; those are stored with
// negative quantities, hence the minus: two returns of 1 and 2 give 3.
Sql returnedStatement(bool lock) {
    const Sql sql(QStringLiteral("select a,b,c,d,[1],day2,g,i,[3],coalesce([6],0),[9],"
                                 "(select coalesce(-sum(r.[3]),0) from ticket_lines x join data1 r on r.ID=x.sale "
                                 "where x.returns=data1.ID),[2] from data1 where ID=?"));
    return lock ? sql + Sql::rowLock() : sql;
}

// Empty when there is no sale with this ID. With lock set, the statement also asks for the row
// lock, which makes sense just inside the transaction that goes on to write.
std::optional<Returned> readReturned(Database& db, qint64 id, bool lock) {
    Statement st = db.prepare(returnedStatement(lock));
    st.bind({id});
    if (!st.step())
        return std::nullopt;
    Returned r;
    r.id = id;
    r.name = Texts::trimControl(st.text(0));
    r.model = Texts::trimControl(st.text(1));
    r.code = Texts::trimControl(st.text(2));
    r.category = Texts::trimControl(st.text(3));
    // NULL figures become zero here, so the callers can calculate without testing for them.
    r.purchasePrice = st.kind(4) == Statement::Kind::Null ? QStringLiteral("0") : st.text(4);
    r.day2 = st.text(5);
    r.customer = st.text(6);
    r.contact = st.text(7);
    r.sold = st.kind(8) == Statement::Kind::Null ? 0 : st.number(8);
    r.owed = st.number(9);
    r.stockKey = st.kind(10) == Statement::Kind::Null ? -1 : st.integer(10);
    r.returnedBefore = general(st.number(11));
    r.price = st.kind(12) == Statement::Kind::Null ? 0 : st.number(12);
    return r;
}

// The arrears each return line cancels: what its sale still owes less what the lines before took of it.
std::vector<qint64> cancelsOf(const Basket& basket, const std::map<qint64, Returned>& returned) {
    std::vector<qint64> out(basket.lines.size(), 0);
    // What is left to cancel for each sale, carried from line to line so that two lines returning
    // the same sale do not cancel one debt twice. With 50 owed and lines giving back 30 and 40,
    // they cancel 30 and 20.
    std::map<qint64, qint64> left;
    for (const auto& [id, sale] : returned)
        left[id] = std::max<qint64>(0, Money::cents(sale.owed));
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        // Lines that name no sale, or one that was not found, keep 0.
        if (!line.isReturn || line.returns < 0 || !left.count(line.returns))
            continue;
        double amount = 0;
        try {
            amount = lineAmount(Texts::toNumber(line.price), Texts::toNumber(line.quantity));
        } catch (const ConversionError&) {
            continue; // figures() names it
        }
        const qint64 take = std::min(left[line.returns], Money::cents(amount));
        out[i] = take;
        left[line.returns] -= take;
    }
    return out;
}

} // namespace

// The same calculation as in checkout(), without locks, for showing the figures beforehand through
// Rules::cancels. A sale that no longer exists is passed over here and cancels nothing; checkout()
// refuses it.
std::vector<qint64> cancelledArrears(Database& db, const Basket& basket) {
    std::map<qint64, Returned> returned;
    for (const BasketLine& line : basket.lines)
        if (line.isReturn && line.returns >= 0 && !returned.count(line.returns))
            if (std::optional<Returned> r = readReturned(db, line.returns, false))
                returned.emplace(line.returns, std::move(*r));
    return cancelsOf(basket, returned);
}

// Everything that can be refused from the texts comes before the transaction; then stock and
// returned sales are locked, checked and written in that order. The member's ledger can still
// refuse after the records are written, which is why a single commit stands at the end. The
// caller's basket stays as it was, since the work is done on a copy.
CheckoutResult checkout(Database& db, const Basket& given) {
    Basket basket = given;
    // The member as stored: her tier's discount, and her name and phone on the sale records when none was typed.
    std::optional<MemberAccounts::MemberRecord> member;
    if (basket.member > 0) {
        member = MemberAccounts::byId(db, basket.member);
        if (!member)
            throw CheckoutRefused(QStringLiteral("这个会员已不存在，请重新刷卡。"));
        if (!member->active)
            throw CheckoutRefused(
                QStringLiteral("会员 %1（卡号 %2）已停用，不能使用。").arg(member->name, member->card));
        // The discount and the redeem rate the caller put in the basket are replaced by the stored
        // ones, so changes made since the card was read take effect.
        basket.memberDiscount = member->discount;
        basket.redeemRate = MemberAccounts::redeemRate(db);
        // The card number stands in for a member without a name. The phone is filled in together
        // with the name: if a customer was typed, her contact stays as typed, even when blank.
        if (Texts::trimControl(basket.customer).isEmpty()) {
            basket.customer = member->name.isEmpty() ? member->card : member->name;
            if (Texts::trimControl(basket.contact).isEmpty())
                basket.contact = member->phone;
        }
    }
    figures(basket); // the texts checked before the stock is read
    if (Texts::trimControl(basket.day).isEmpty())
        throw CheckoutRefused(QStringLiteral("销售日期不能为空，请输入销售日期（格式：yyyy-mm-dd）。"));
    QDate day;
    try {
        day = Texts::toDate(basket.day);
    } catch (const ConversionError& e) {
        throw CheckoutRefused(e.text());
    }
    Transaction tx(db);
    Rules rules;
    // With the real list in place, the second run of figures() refuses a payment method that has
    // been deleted since it was chosen.
    rules.methods = paymentMethods(db);
    rules.maxDiscount = maxDiscount(db, basket.seller);

    // The sales returned, read first to learn their stock records.
    std::map<qint64, Returned> returned;
    // Several lines may return parts of one sale; it is read once. No lock is asked for yet,
    // because stock records are to be locked before sales.
    for (const BasketLine& line : basket.lines)
        if (line.isReturn && line.returns >= 0 && !returned.count(line.returns)) {
            std::optional<Returned> r = readReturned(db, line.returns, false);
            if (!r)
                throw CheckoutRefused(
                    QStringLiteral("“%1”要退的那笔销售已不存在（可能已在销售明细中删除），退货没有保存。")
                        .arg(line.name));
            returned.emplace(line.returns, std::move(*r));
        }

    // Each stock record read once, locked in key order, so that two tills checking out baskets that share
    // records take their locks in the same order and one waits for the other instead of both waiting.
    std::map<qint64, std::optional<SaleWriting::StockForSale>> stock;
    for (const BasketLine& line : basket.lines) {
        if (line.isReturn) {
            // A return by receipt goes back to the record its sale came from, whatever stock key
            // the line carries. Negative keys are left out because there is no record to lock.
            const qint64 key = line.returns >= 0 ? returned.at(line.returns).stockKey : line.stockKey;
            if (key >= 0)
                stock.emplace(key, std::nullopt);
            continue;
        }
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
    // Then the sales returned, locked in key order, as they are now: what returns took of them before counts.
    for (auto& [id, sale] : returned) {
        std::optional<Returned> now = readReturned(db, id, true);
        if (!now)
            throw CheckoutRefused(
                QStringLiteral("“%1”要退的那笔销售已不存在（可能已在销售明细中删除），退货没有保存。").arg(sale.name));
        sale = std::move(*now);
    }
    // Has to wait for the locked read above, since it uses what each sale owes now. The figures
    // made from it are the ones written; those of the first run were thrown away.
    rules.cancels = cancelsOf(basket, returned);
    CheckoutResult r = figures(basket, rules);

    // Returns: never more than was sold less what was returned before, to a record that still takes them.
    std::map<qint64, double> returning;
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        if (!line.isReturn)
            continue;
        const double quantity = Texts::toNumber(line.quantity);
        if (line.returns >= 0) {
            const Returned& sale = returned.at(line.returns);
            // Returns are stored as sales with a negative quantity, so a sale not above zero is
            // one itself.
            if (sale.sold <= 0)
                throw CheckoutRefused(QStringLiteral("%1要退的记录本身是退货，不能再退。").arg(lineName(line, int(i))),
                                      int(i));
            // Compared in fen. The price must be the one paid, so goods bought at a discount do
            // not come back at the list price.
            if (Money::cents(Texts::toNumber(line.price)) != Money::cents(sale.price))
                throw CheckoutRefused(QStringLiteral("%1按小票退货，退货单价应为原成交价 %2。")
                                          .arg(lineName(line, int(i)), Texts::general(sale.price)),
                                      int(i));
            returning[line.returns] = general(returning[line.returns] + quantity);
            const double left = general(sale.sold - sale.returnedBefore);
            if (returning[line.returns] > left + 1e-9)
                throw CheckoutRefused(QStringLiteral("%1最多还能退 %2（卖出 %3，已退 %4）。")
                                          .arg(lineName(line, int(i)), Texts::general(std::max(left, 0.0)),
                                               Texts::general(sale.sold), Texts::general(sale.returnedBefore)),
                                      int(i));
        }
        const qint64 key = line.returns >= 0 ? returned.at(line.returns).stockKey : line.stockKey;
        // Damaged goods returned against a sale can do without a stock record, because the sale
        // holds the item's texts. A return by code has nothing else to go by and needs the record.
        // The writing below depends on this test when it uses the sale without checking the
        // pointer.
        const bool recordThere = key >= 0 && stock.count(key) && stock.at(key).has_value();
        if (!recordThere && (!line.damaged || line.returns < 0))
            throw CheckoutRefused(QStringLiteral("%1原来的入库记录已不存在，货品无法退回库存；可以按次品退货。")
                                      .arg(lineName(line, int(i))),
                                  int(i));
        if (line.returns < 0) {
            // Returned by code only: at most the record's own sale price.
            const SaleWriting::StockForSale& s = *stock.at(key);
            Statement st = db.prepare(QStringLiteral("select [4] from data where rowkey=?"));
            st.bind({key});
            // A missing or NULL sale price counts as 0, so the return then passes at a price of
            // zero alone.
            const double salePrice = st.step() && st.kind(0) != Statement::Kind::Null ? st.number(0) : 0;
            st = Statement();
            if (Money::cents(Texts::toNumber(line.price)) > Money::cents(salePrice))
                throw CheckoutRefused(QStringLiteral("%1的退货单价 %2 超过了“%3”的售价 %4。")
                                          .arg(lineName(line, int(i)), Texts::general(Texts::toNumber(line.price)),
                                               s.name, Texts::general(salePrice)),
                                      int(i));
        }
    }

    // Every sale line placed on its purchases against what they hold now, before anything is written.
    struct Part {
        size_t line;
        qint64 key;
        double quantity;
        QString price;
    };
    std::vector<Part> parts;
    // What earlier lines have already claimed from each record. Two lines selling from the same
    // record are thus measured together against its stock.
    std::map<qint64, double> taken;
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        if (line.isReturn)
            continue;
        // The line's own record comes first and the others follow in the order given, which is the
        // order they are drawn down. A repeated key is dropped so that its stock is not counted
        // twice in held.
        std::vector<qint64> purchases{line.stockKey};
        for (qint64 key : line.morePurchases)
            if (std::find(purchases.begin(), purchases.end(), key) == purchases.end())
                purchases.push_back(key);
        // The line's prices in order, each taken from the purchases in turn.
        std::vector<PricedPart> prices = r.parts[i];
        size_t p = 0;
        double priceLeft = prices.empty() ? 0 : prices[0].quantity;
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
            double left = general(stored - taken[key]);
            // Summed for the message alone. A record already below zero adds nothing and does not
            // reduce what the others hold.
            held = general(held + std::max(left, 0.0));
            while (wanted > 1e-9 && left > 1e-9 && p < prices.size()) {
                // The whole rest when this purchase holds it (a difference below what texts show is none).
                double part = std::min(wanted, priceLeft);
                if (part > left + 1e-9)
                    part = left;
                parts.push_back({i, key, part, prices[p].price});
                taken[key] = general(taken[key] + part);
                wanted = general(wanted - part);
                left = general(left - part);
                priceLeft = general(priceLeft - part);
                // The step to the next price is inside the condition, so p moves just when the
                // current price is used up.
                if (priceLeft <= 1e-9 && ++p < prices.size())
                    priceLeft = prices[p].quantity;
            }
        }
        // Still before the first write of this ticket, so a shortage on any line stops the
        // checkout with nothing stored.
        if (wanted > 1e-9)
            throw CheckoutRefused(QStringLiteral("%1库存只有 %2").arg(lineName(line, int(i)), Texts::general(held)),
                                  int(i));
    }

    // The ticket first: its lines and tenders name it.
    namespace T = Schema::Ticket;
    // One text for the ticket and the payments booked with it, so that their times agree.
    const QString now = currentClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    r.ticket = db.insert(T::table,
                         {{T::day, day},
                          {T::time, now},
                          {T::user, basket.seller},
                          {T::customerNumber, Texts::trimControl(basket.customerNumber)},
                          {T::goods, r.goods},
                          {T::discount, r.discount},
                          {T::roundOff, r.roundOff},
                          {T::returned, r.returned},
                          {T::cancelled, r.cancelled},
                          {T::owed, r.owed},
                          {T::due, r.total},
                          {T::change, r.change},
                          {T::approvedBy, Texts::trimControl(basket.approvedBy)}},
                         T::id);
    // Built from the row's id, so it exists only after the insert. The payments for cancelled
    // arrears quote it in their remark.
    r.ticketNumber = Tickets::number(day, r.ticket);
    // Ties a sale record to the ticket. returns stays NULL for a return by code, which is how such
    // a line differs from one against a receipt, and discount_user is filled in just when
    // something was taken off.
    auto noteLine = [&](qint64 sale, const BasketLine& line, double listPrice, double discount) {
        db.executeLater(
            QStringLiteral("insert into ticket_lines (ticket, sale, returns, damaged, list_price, discount, "
                           "discount_user) values (?,?,?,?,?,?,?)"),
            {r.ticket, sale, line.isReturn && line.returns >= 0 ? QVariant(line.returns) : QVariant(),
             line.isReturn && line.damaged ? 1 : 0, listPrice, discount, discount > 0 ? basket.seller : QString()});
    };
    // The fields shared by all records of the ticket. Quantity and owed are left for the caller to
    // set, and sale parts also replace the price by their own.
    auto input = [&](const BasketLine& line) {
        SaleInput in;
        in.day = basket.day;
        in.customerNumber = basket.customerNumber;
        in.customer = basket.customer;
        in.address = basket.address;
        in.contact = basket.contact;
        in.remark = basket.remark;
        in.seller = basket.seller;
        in.price = line.price;
        return in;
    };
    // Each stock record was read once, so its copy has to be brought up to date after a write.
    // Otherwise a second part from the same record would start from the old stock and sold
    // figures.
    auto carry = [](SaleWriting::StockForSale& s, const SaleResult& sold) {
        // The next sale from the same record goes on from what this one left.
        s.sold = Texts::general(sold.soldQuantity);
        s.soldAmount = Texts::general(sold.soldAmount);
        s.stock = Texts::general(sold.stockQuantity);
    };

    double owedLeft = r.owed;
    for (const Part& part : parts) {
        const BasketLine& line = basket.lines[part.line];
        const double amount = lineAmount(Texts::toNumber(part.price), part.quantity);
        // The debt goes on the first records up to their full amounts: 50 owed over parts of 30
        // and 40 puts 30 on the first and 20 on the second.
        const double owed = std::min(owedLeft, amount);
        owedLeft = general(owedLeft - owed);
        SaleInput in = input(line);
        in.price = part.price;
        in.quantity = Texts::general(part.quantity);
        in.owed = Texts::general(owed);
        SaleWriting::StockForSale& s = *stock.at(part.key);
        const SaleResult sold = SaleWriting::writeSale(db, in, s);
        carry(s, sold);
        r.saleIds.push_back(sold.saleId);
        const double listPrice = Texts::toNumber(line.price);
        // The discount is worked out for this part's own quantity, against the list price typed on
        // the line.
        noteLine(sold.saleId, line, listPrice,
                 Money::yuan(Money::cents(lineAmount(listPrice, part.quantity)) - Money::cents(amount)));
    }
    // Returns are written after the sales. When both touch one record, the return goes on from the
    // figures that carry() left.
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        if (!line.isReturn)
            continue;
        const Returned* sale = line.returns >= 0 ? &returned.at(line.returns) : nullptr;
        const qint64 key = sale ? sale->stockKey : line.stockKey;
        SaleWriting::StockForSale gone;
        SaleWriting::StockForSale* s = nullptr;
        if (key >= 0 && stock.count(key) && stock.at(key))
            s = &*stock.at(key);
        else { // damaged goods of a record deleted since: the sale's own item texts
            gone.name = sale->name;
            gone.model = sale->model;
            gone.code = sale->code;
            gone.category = sale->category;
            gone.purchasePrice = sale->purchasePrice;
            gone.sold = gone.soldAmount = gone.stock = QStringLiteral("0");
            gone.day = sale->day2;
            s = &gone;
        }
        SaleInput in = input(line);
        // The minus is what marks the record as a return; returnedStatement() counts on it when it
        // adds up earlier returns.
        in.quantity = Texts::general(-Texts::toNumber(line.quantity));
        in.owed = QStringLiteral("0");
        // Damaged goods do not go back into stock, and a deleted record has no stock to go back
        // to. carry() is skipped for both.
        const bool giveBack = !line.damaged && s != &gone;
        const SaleResult back = SaleWriting::writeSale(db, in, *s, giveBack);
        if (giveBack)
            carry(*s, back);
        r.saleIds.push_back(back.saleId);
        noteLine(back.saleId, line, Texts::toNumber(line.price), 0);
        // What the returned sale still owed is cancelled by what it gives back, as a payment settled against it.
        if (sale && i < rules.cancels.size() && rules.cancels[i] > 0) {
            namespace P = Schema::Payment;
            // Booked under the program's own method name and not as a tender, since no money
            // changes hands for it.
            const qint64 payment = db.insert(P::table,
                                             {{P::customer, Texts::trimControl(sale->customer)},
                                              {P::contact, Texts::trimControl(sale->contact)},
                                              {P::amount, Money::yuan(rules.cancels[i])},
                                              {P::day, day},
                                              {P::method, cancelMethod},
                                              {P::remark, QStringLiteral("退货小票 ") + r.ticketNumber},
                                              {P::user, basket.seller},
                                              {P::time, now}},
                                             P::id);
            db.executeLater(QStringLiteral("insert into payment_items (payment, sale, amount) values (?,?,?)"),
                            {payment, sale->id, Money::yuan(rules.cancels[i])});
            db.executeLater(
                QStringLiteral("update data1 set [6]=? where ID=?"),
                {Money::yuan(std::max<qint64>(0, Money::cents(returned.at(sale->id).owed) - rules.cancels[i])),
                 sale->id});
            // Keeps the copy in step with the update just made. If the next line returns the same
            // sale, it subtracts from the lower sum: 50 owed becomes 20 after cancelling 30, and 0
            // after 20 more.
            returned.at(sale->id).owed = Money::yuan(Money::cents(returned.at(sale->id).owed) - rules.cancels[i]);
        }
    }
    // given is what the customer handed over: a cash tender of 87 with 13 change is stored as 100.
    // Other methods and refunds give no change, so there it equals the amount.
    for (const auto& [method, amount] : r.tenders)
        db.executeLater(QStringLiteral("insert into tenders (ticket, method, amount, given) values (?,?,?,?)"),
                        {r.ticket, method, amount,
                         method == Schema::PaymentMethod::cash && amount > 0 ? general(amount + r.change) : amount});
    // Comes after the sale records are written, because they carry the debt that a credit is to
    // pay.
    if (r.owed > 0)
        CustomerAccounts::settleCredit(db, basket.customer, basket.contact); // a credit she has pays it
    if (member) {
        // Her stored value spent or refunded, and points on what she paid otherwise (a refund takes back points
        // for what it refunds, at most those she holds); one ledger row for the ticket.
        const qint64 stored = Money::cents(r.storedValue);
        const qint64 due = Money::cents(r.total) - Money::cents(r.owed);
        // Points are earned on money alone, not on stored value, redeemed points or what is still
        // owed. With 100 due, 30 from stored value and 10 from points, the base is 60. A refund
        // uses the full negative sum.
        const qint64 base = due > 0 ? due - std::max<qint64>(stored, 0) - Money::cents(r.redeemedValue) : due;
        // Rounded down on the size and signed afterwards, so a refund takes back what the same
        // purchase earned: 9.90 at one point per yuan gives 9 and takes 9, not 10. The tiny
        // addition keeps 59.9999999999 from losing a point.
        const qint64 points = (base >= 0 ? 1 : -1) *
                              qint64(std::floor(Money::yuan(base >= 0 ? base : -base) * member->pointsPerYuan + 1e-9));
        namespace E = Schema::MemberEntry;
        const QString kind = stored > 0 ? E::spend : stored < 0 ? E::refund : E::earn;
        try {
            // Points paid with first, never more than she holds.
            if (r.pointsRedeemed > 0)
                MemberAccounts::change(db, member->id, E::redeem, 0, -r.pointsRedeemed, 0, r.ticket, basket.seller,
                                       currentClock().now());
            // The balance moves against stored: spending lowers it, and a refund, where stored is
            // negative, raises it. The spent amount passed along is held at zero for refunds.
            const MemberAccounts::Changed after =
                MemberAccounts::change(db, member->id, kind, -stored, points, std::max<qint64>(base, 0), r.ticket,
                                       basket.seller, currentClock().now(), true);
            r.memberBalance = Money::yuan(after.balance);
            r.memberPoints = after.points;
            r.pointsEarned = after.pointsChanged;
        } catch (const MemberAccounts::Refused& refused) {
            // The ledger's own refusal becomes the one the caller already handles. It leaves
            // before the commit, so the records written above are not committed.
            throw CheckoutRefused(refused.text());
        }
        r.memberName = member->name.isEmpty() ? member->card : member->name;
    }
    tx.commit(); // the lists learn of the sales from the change feed
    return r;
}

// Refuses a blank or unreadable code, but a code nobody stocks is an ordinary answer: kind tells
// it apart from one that is known but sold out. all keeps every record found, withStock those
// above zero in the same order.
ScanFound lookUp(DataModule& data, const QString& typed) {
    ScanFound found;
    found.code = Texts::trimControl(typed);
    if (found.code.isEmpty())
        throw CheckoutRefused(QStringLiteral("请扫码或输入商品编码，再按回车。"));
    // Trimming clears the ends; a control or format character inside the code would make the
    // search fail without anything to see. The message shows the code with those characters
    // removed.
    for (QChar c : found.code)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            throw CheckoutRefused(
                QStringLiteral("商品编码“%1”含有不能识别的字符，请重新扫码。")
                    .arg(QString(found.code).remove(QRegularExpression(QStringLiteral("[\\p{Cc}\\p{Cf}]")))));
    found.all = data.stockWithCode(found.code);
    for (const DataModule::CodedStock& s : found.all)
        if (s.stock > 0)
            found.withStock.push_back(s);
    found.kind = found.all.empty()         ? ScanFound::Kind::None
                 : found.withStock.empty() ? ScanFound::Kind::NoStock
                                           : ScanFound::Kind::InStock;
    return found;
}

} // namespace CounterActions
