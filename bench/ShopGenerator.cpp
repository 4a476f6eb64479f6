/*
 * Fills a database with an invented clothing shop whose size and row order the caller sets. The
 * stock records are written first and kept in memory, because each sale copies its goods, cost and
 * entry day from one of them. A single seeded generator makes the random choices, and one
 * transaction holds the whole shop. The sold quantity in a stock record is drawn by itself and is
 * not the sum of its rows in data1.
 */
#include "ShopGenerator.h"

#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <random>

namespace {

const QStringList kStyles{"男装", "女装", "儿童", "韩版", "欧美", "复古",   "休闲", "商务", "运动", "时尚",
                          "简约", "宽松", "修身", "加厚", "薄款", "中长款", "短款", "高腰", "印花", "格子"};
const QStringList kMaterials{"纯棉", "真丝", "羊毛", "羊绒",   "亚麻",   "牛仔", "雪纺",
                             "针织", "涤纶", "皮革", "灯芯绒", "莫代尔", ""};
const QStringList kItems{"衬衫", "T恤",  "牛仔裤", "连衣裙", "羽绒服", "风衣", "卫衣", "毛衣",   "西装",
                         "夹克", "短裤", "半身裙", "运动鞋", "帽子",   "围巾", "棉服", "打底衫", "休闲裤",
                         "背心", "外套", "睡衣",   "袜子",   "皮鞋",   "马甲", "大衣"};
const QStringList kCategories{"上衣", "裤装", "裙装", "外套", "鞋帽", "配饰", "内衣", "童装"};
const QStringList kSizes{"S",  "M",  "L",  "XL", "XXL", "XXXL", "160/84A", "165/88A", "170/92A", "175/96A", "180/100A",
                         "28", "29", "30", "31", "32",  "34",   "36",      "均码",    "38码",    "40码",    "42码"};
const QStringList kSuppliers{"广州华达服饰", "杭州丝韵纺织",   "深圳锦绣制衣",   "石狮鸿运服装",   "虎门新潮时装",
                             "绍兴柯桥布业", "宁波雅戈制衣",   "温州金龙鞋业",   "青岛海澜服饰",   "苏州盛泽丝绸",
                             "北京五洲批发", "上海七浦路商行", "武汉汉正街商贸", "成都荷花池批发", "濮院羊毛衫市场",
                             "义乌小商品城", "常熟招商城",     "晋江运动鞋厂",   "中山沙溪休闲服", "东莞大朗毛织"};
const QStringList kRemarks{"",     "",     "",           "",           "夏款",   "冬款",    "新品",
                           "清仓", "样品", "退换过一次", "老客户订货", "质量好", "颜色偏深"};
const QStringList kSurnames{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                            "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
const QStringList kCities{"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区",
                          "成都市武侯区", "武汉市江汉区",   "南京市鼓楼区", "西安市雁塔区", "长沙市芙蓉区"};
const QStringList kStreets{"建设路", "人民路", "中山路", "解放路", "和平街", "新华街", "长江路", "文化路"};

const QDate kFirstDay(2016, 12, 13);
// Days are offsets from kFirstDay, 0 to 3652; the last one falls exactly ten years after the
// first.
constexpr int kDays = 3653;

} // namespace

// The divisors 1, 7 and 13 make the three parts change at different speeds, and the remainders
// allow any index. Index 100 gives style 0, material 14 % 13 = 1 and item 7: 男装真丝毛衣.
QString sampleItemName(unsigned index) {
    return kStyles[index % kStyles.size()] + kMaterials[(index / 7) % kMaterials.size()] +
           kItems[(index / 13) % kItems.size()];
}

void generateShop(Database& db, const ShopSize& size, unsigned seed) {
    // The draws form one sequence, so adding, removing or moving a call to rng changes the values
    // that follow it, even with the same seed.
    std::mt19937 rng(seed);
    auto pick = [&](const QStringList& list) -> const QString& { return list[rng() % list.size()]; };
    // Both ends are included: between(1, 5) adds a remainder of 0 to 4 to 1. hi must not be below
    // lo.
    auto between = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };

    struct Stock {
        QString a, b, c, d;
        double price;
        double salePrice;
        int day;
        qint64 key;
    };
    std::vector<Stock> stock;
    stock.reserve(size.stockRecords);

    // A shop enters its goods and sales day by day, so the rows lie in the file in date order; the
    // random order is there to see what a file made otherwise (an import of old sheets) costs.
    std::vector<int> stockDays(size.stockRecords);
    for (int& d : stockDays)
        d = between(0, kDays - 1);
    if (size.dateOrder)
        std::sort(stockDays.begin(), stockDays.end());

    Transaction tx(db);
    Statement addStock = db.prepareInsert(
        QStringLiteral("data"),
        QStringList{"a", "b", "c", "d", "e", "f", "g", "z", "1", "2", "3", "4", "5", "6", "7", "8", "day1"},
        QStringLiteral("rowkey"));
    for (int i = 0; i < size.stockRecords; ++i) {
        Stock s;
        s.a = sampleItemName(rng());
        s.b = pick(kSizes);
        s.c = QStringLiteral("C%1").arg(100000 + i);
        s.d = pick(kCategories);
        s.price = between(10, 600) + (rng() % 2 ? 0.5 : 0);
        // The factor runs from 1.30 to 1.99, so a cost of 100 and a remainder of 25 give a sale
        // price of 155.
        s.salePrice = Texts::roundTwo(s.price * (1.3 + (rng() % 70) / 100.0));
        s.day = stockDays[i];
        const int quantity = between(1, 120);
        // Sold is at most the quantity entered, so what is left is never negative: 80 entered and
        // 30 sold leave 50.
        const int sold = between(0, quantity);
        const int left = quantity - sold;
        addStock.bind({s.a, s.b, s.c, s.d, PinyinInitials(s.a), PinyinInitials(s.b), pick(kSuppliers), pick(kRemarks),
                       s.price, double(quantity), s.price * quantity, s.salePrice, double(sold), s.salePrice * sold,
                       double(left), s.price * left, kFirstDay.addDays(s.day)});
        addStock.step();
        // The step returned the new rowkey as a result row, which has to be read before reset()
        // lets go of it.
        s.key = addStock.integer(0);
        addStock.reset();
        stock.push_back(std::move(s));
    }

    Statement addSale =
        db.prepare(QStringLiteral("insert into data1 (a,b,c,d,e,f,[1],[2],[3],[4],a5,[6],day1,day2,z,g,h,i,j) "
                                  "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    struct SaleOf {
        int day;
        int stock;
    };
    std::vector<SaleOf> sales(size.saleRecords);
    for (SaleOf& sale : sales) {
        // stock is an index into the vector above, not a rowkey. Sales need at least one stock
        // record, or the remainder would be a division by zero.
        sale.stock = int(rng() % stock.size());
        // A sale falls 0 to 200 days after its goods came in, never before. Goods of day 3600 sold
        // 150 days later would pass the end, so the sale is moved to day 3652.
        sale.day = std::min(kDays - 1, stock[sale.stock].day + between(0, 200));
    }
    if (size.dateOrder)
        std::stable_sort(sales.begin(), sales.end(), [](const SaleOf& x, const SaleOf& y) { return x.day < y.day; });
    for (const SaleOf& sale : sales) {
        const Stock& s = stock[sale.stock];
        const int day = sale.day;
        const int quantity = between(1, 5);
        const double price = rng() % 4 ? s.salePrice : Texts::roundTwo(s.salePrice * 0.9);
        const double amount = price * quantity;
        const double owed = rng() % 10 == 0 ? Texts::roundTwo(amount / 2) : 0;
        const QDate sold = kFirstDay.addDays(day);
        const QString customer = pick(kSurnames) + (rng() % 2 ? QStringLiteral("先生") : QStringLiteral("女士"));
        const QString address =
            pick(kCities) + pick(kStreets) + QString::number(between(1, 999)) + QStringLiteral("号");
        const QString phone = QStringLiteral("13%1").arg(between(100000000, 999999999));
        // The values follow the column order of the insert. The profit in a5 is quantity times
        // price minus cost: 2 pieces at 135 that cost 100 give 70. Even the lowest markup with the
        // discount, 1.3 * 0.9 = 1.17, stays above cost.
        addSale.bind({s.a, s.b, s.c, s.d, PinyinInitials(s.a), PinyinInitials(s.b), s.price, price, double(quantity),
                      amount, Texts::roundTwo(quantity * (price - s.price)), owed, sold, kFirstDay.addDays(s.day),
                      sold.toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral("%1").arg(between(1, 20), 3, 10, QLatin1Char('0')),
                      customer, rng() % 3 ? address : QString(), rng() % 2 ? phone : QString(),
                      rng() % 8 ? QString() : QStringLiteral("熟客")});
        addSale.step();
        addSale.reset();
    }
    // A shop that has always been this size: no change is waiting for a running copy.
    db.execute(QStringLiteral("delete from changefeed"));
    tx.commit();
}
