/*
 * Lays out a small fixed-size window and runs an import in two phases: all records are read from
 * the workbook into memory, then appended through the window's own connection. Whether m_openShop
 * holds a function, settled once in the constructor, decides the target everywhere else: with one,
 * the database box is read-only and that function connects; without one, the typed path is opened
 * with m_key. The connection is opened before the workbook is read, so a wrong database is
 * reported before any reading starts.
 */
#include "maintenance/ImportWindow.h"

#include "app/ui/Dialogs.h"
#include "app/ui/ProgressWindow.h"
#include "maintenance/StockImport.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {

QToolButton* speedButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setFixedSize(105, 22);
    return b;
}

// The blue "Excel自动导入" picture the import starts from.
QPixmap importPicture() {
    // Same size as the button's geometry and icon size in the constructor; the three must change
    // together.
    QPixmap pixmap(192, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 36);
    fill.setColorAt(0, QColor(96, 160, 240));
    fill.setColorAt(1, QColor(24, 88, 200));
    p.setBrush(fill);
    p.setPen(QColor(16, 64, 160));
    // The half-pixel inset keeps the one-pixel outline inside the pixmap: from 0.5 the frame ends
    // at 191.5 of 192 across and 35.5 of 36 down.
    p.drawRoundedRect(QRectF(0.5, 0.5, 191, 35), 6, 6);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 192, 36), Qt::AlignCenter, QStringLiteral("Excel自动导入"));
    return pixmap;
}

} // namespace

// `shop` is only asked here and not kept as a member. When it lets the user choose a file, both
// the place and the opener stay empty.
ImportWindow::ImportWindow(const Database& shop, QString key, QString supportText, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_key(std::move(key)), m_supportText(std::move(supportText)),
      m_shopPlace(shop.importChoosesFile() ? QString() : shop.remotePlace()),
      m_openShop(shop.importChoosesFile() ? std::function<void(Database&)>() : shop.opener()),
      m_db(std::make_unique<Database>()) {
    setObjectName(QStringLiteral("excell"));
    setWindowTitle(QStringLiteral("Excel导入数据库"));
    setFixedSize(414, 162);

    auto* warning = new QLabel(QStringLiteral("警告：导入前请先备份您的数据库"), this);
    warning->setObjectName(QStringLiteral("Label3"));
    warning->move(96, 16);
    auto* workbookLabel = new QLabel(QStringLiteral("Execl路径："), this);
    workbookLabel->setObjectName(QStringLiteral("Label2"));
    workbookLabel->move(26, 51);
    m_workbook = new QLineEdit(this);
    m_workbook->setObjectName(QStringLiteral("Edit2"));
    m_workbook->setGeometry(107, 48, 166, 21);
    QToolButton* chooseWorkbook = speedButton(QStringLiteral("打开Excel文件"), "SpeedButton2", this);
    chooseWorkbook->move(288, 48);
    auto* databaseLabel = new QLabel(QStringLiteral("数据库路径："), this);
    databaseLabel->setObjectName(QStringLiteral("Label1"));
    databaseLabel->move(20, 82);
    m_database = new QLineEdit(this);
    m_database->setObjectName(QStringLiteral("Edit1"));
    m_database->setGeometry(107, 80, 166, 21);
    QToolButton* chooseDatabase = speedButton(QStringLiteral("选择数据库"), "SpeedButton1", this);
    chooseDatabase->move(288, 80);
    if (m_openShop) {
        // The shop's own database is the one the records go to.
        databaseLabel->setText(QStringLiteral("数据库："));
        m_database->setText(m_shopPlace);
        m_database->setReadOnly(true);
        m_database->setCursorPosition(0);
        chooseDatabase->setEnabled(false);
    }
    auto* start = new QPushButton(this);
    start->setObjectName(QStringLiteral("Image1"));
    start->setGeometry(104, 112, 192, 36);
    start->setFlat(true);
    start->setIcon(importPicture());
    start->setIconSize(QSize(192, 36));
    start->setCursor(Qt::PointingHandCursor);
    start->setAccessibleName(QStringLiteral("Excel自动导入"));
    start->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));

    connect(chooseWorkbook, &QToolButton::clicked, this, [this] { this->chooseWorkbook(); });
    connect(chooseDatabase, &QToolButton::clicked, this, [this] { this->chooseDatabase(); });
    connect(start, &QPushButton::clicked, this, [this] { runImport(); });
    // Needs the fixed size set above: rect() then centres on (206, 80), which is subtracted from
    // the middle of the screen's free area.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here because the header only forward-declares Database, and unique_ptr needs the
// complete type to delete it.
ImportWindow::~ImportWindow() = default;

bool ImportWindow::isConnected() const { return m_db->isOpen(); }

void ImportWindow::chooseWorkbook() {
    const QString file =
        dialogs().openFile(this, QStringLiteral("请选择相应的Excel文件"), QString(), QStringLiteral("Excel(*.xls)"));
    // An empty answer keeps the path already in the box.
    if (!file.isEmpty())
        m_workbook->setText(file);
}

void ImportWindow::chooseDatabase() {
    const QString file =
        dialogs().openFile(this, QStringLiteral("请选择相应的MDB文件"), QString(), QStringLiteral("access (*.mdb)"));
    if (!file.isEmpty())
        m_database->setText(file);
}

void ImportWindow::runImport() {
    const QString workbook = m_workbook->text().trimmed();
    const QString database = m_database->text().trimmed();
    // With m_openShop set, the box holds m_shopPlace, so an empty place stops the import here too.
    if (workbook.isEmpty() || database.isEmpty()) {
        dialogs().warning(this, QStringLiteral("请正确选择相关路径！"));
        return;
    }
    // An earlier import leaves its connection open; it goes before the target is opened anew.
    m_db->close();
    try {
        if (m_openShop)
            m_openShop(*m_db);
        else
            m_db->open(database, ShopKey::of(database, m_key)); // a shop file with its own key file
    } catch (const AppError& e) {
        // Makes isConnected() answer false after a failed attempt.
        m_db->close();
        const QString failed =
            m_openShop ? QStringLiteral("连接数据库服务器失败！") : QStringLiteral("连接ACCESS失败！");
        dialogs().warning(this, failed + m_supportText + QLatin1Char('\n') + e.text());
        return;
    }
    try {
        // Held by pointers so both can go before the success message. On an exception, unwinding
        // destroys them before the handler shows its own.
        std::unique_ptr<BusyCursor> busy = std::make_unique<BusyCursor>();
        std::unique_ptr<ProgressWindow> progress;
        // The row count is first known inside this callback, so the window is made here: 2000 rows
        // show none, 2001 do.
        const StockImport::Records records = StockImport::read(workbook, [&](int row, int rows) {
            if (!progress && rows > 2000)
                progress = std::make_unique<ProgressWindow>(QStringLiteral("正在读取Excel数据，请稍候......"), rows);
            if (progress)
                progress->setStep(row);
        });
        // The bar starts over in records, whose number can differ from the worksheet rows counted
        // while reading.
        if (progress) {
            progress->setText(QStringLiteral("正在写入数据库，请稍候......"));
            progress->setRange(int(records.rows.size()));
        }
        StockImport::append(*m_db, records, [&](int row) {
            if (progress)
                progress->setStep(row);
        });
        progress.reset();
        busy.reset();
        dialogs().warning(this, QStringLiteral("批量EXCEL导入成功！请退出在主界面中点全部记录查看"));
    } catch (const AppError& e) {
        // Reading and writing failures both end here, with m_db left open; the next run or closing
        // the window closes it.
        dialogs().warning(this, QStringLiteral("批量EXCEL导入失败！") + m_supportText + QLatin1Char('\n') + e.text());
    }
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    m_db->close();
    QWidget::closeEvent(event);
}
