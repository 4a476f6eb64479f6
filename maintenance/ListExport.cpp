#include "maintenance/ListExport.h"

#include "app/core/Clock.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ListGrid.h"
#include "maintenance/BiffWriter.h"
#include "app/ui/ProgressWindow.h"
#include "maintenance/XlsxSheet.h"
#include "store/engine/Errors.h"
#include "store/live/Dataset.h"
#include "store/text/Texts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>

void writeListSheet(ListGrid* grid, const QString& sheetTitle, const QString& userName, SheetCells& sheet,
                    const std::function<void(int)>& progress) {
    Dataset& ds = *grid->dataset();
    const QVector<GridColumn>& columns = grid->columns();
    sheet.text(0, 3, sheetTitle);
    const QDateTime now = currentClock().now();
    sheet.text(1, 0, QStringLiteral("制表人：") + userName);
    sheet.text(1, 5, QStringLiteral("制表时间：") + Texts::dateTime(now));

    // One title row per level; a column with fewer levels leaves empty texts below its last part.
    int levels = 1;
    for (const GridColumn& c : columns)
        levels = std::max(levels, int(c.title.split(QLatin1Char('|')).size()));
    QVector<int> shown; // grid columns shown, in grid order
    for (int c = 0; c < columns.size(); ++c)
        if (grid->isColumnVisible(c))
            shown << c;
    int row = 2;
    for (int level = 0; level < levels; ++level, ++row)
        for (int i = 0; i < shown.size(); ++i)
            sheet.text(row, i, columns[shown[i]].title.split(QLatin1Char('|')).value(level));

    // The fields of the records: the visible columns first, then the fields no column shows (but none
    // that the user may not see).
    QVector<int> fields;
    for (int c : shown)
        fields << grid->model()->fieldOf(c);
    for (int f = 0; f < ds.fieldCount(); ++f) {
        bool bound = false;
        for (int c = 0; c < columns.size() && !bound; ++c)
            bound = grid->model()->fieldOf(c) == f;
        if (!bound && !grid->isWithheld(ds.fieldName(f)))
            fields << f;
    }
    for (int r = 0; r < ds.rowCount(); ++r, ++row) {
        for (int i = 0; i < fields.size(); ++i) {
            const int f = fields[i];
            if (f < 0 || ds.isNullAt(r, f)) {
                sheet.empty(row, i);
                continue;
            }
            switch (ds.fieldType(f)) {
            case FieldType::Integer: {
                const double v = ds.numberAt(r, f);
                if (std::abs(v) < (1 << 29))
                    sheet.wholeNumber(row, i, qint32(v));
                else
                    sheet.number(row, i, v);
                break;
            }
            case FieldType::Number:
                sheet.number(row, i, ds.numberAt(r, f));
                break;
            default:
                sheet.text(row, i, ds.textAt(r, f));
            }
        }
        if (progress)
            progress(r + 1);
    }
    for (int i = 0; i < shown.size(); ++i)
        sheet.text(row, i, columns[shown[i]].footer == Footer::Text ? columns[shown[i]].footerText : QString());
}

QByteArray worksheetOfList(ListGrid* grid, const QString& sheetTitle, const QString& userName,
                           const std::function<void(int)>& progress) {
    const int rows = grid->dataset()->rowCount();
    if (rows + 10 > BiffWriter::maxRows)
        throw AppError(QStringLiteral("列表有 %1 行，超过了一个 Excel 97-2003 工作表（.xls）能容纳的行数（65536 "
                                      "行），没有导出。请改存为 Excel 工作簿（.xlsx），或先用查询缩小列表。")
                           .arg(rows));
    BiffWriter sheet;
    writeListSheet(grid, sheetTitle, userName, sheet, progress);
    return sheet.finish();
}

namespace {

// Why a file could not be written, in the user's words: a full disk is named as such.
QString writeFailure(const QString& path, const QString& reason, qint64 needed) {
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < std::max<qint64>(needed, 64 * 1024))
        return QStringLiteral("无法写入文件 %1：磁盘已满，请先腾出磁盘空间或换一个磁盘保存。").arg(path);
    return QStringLiteral("无法写入文件 %1：%2").arg(path, reason);
}

bool isWorkbookPath(const QString& path) {
    return QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
}

// Writes the workbook under a temporary name beside `path` and puts it in place when complete, so a
// failure leaves no part-written file and an older file stays until the new one is whole.
void writeWorkbook(ListGrid* grid, const QString& sheetTitle, const QString& userName, const QString& path,
                   const std::function<void(int)>& progress) {
    if (grid->dataset()->rowCount() + 10 > XlsxSheet::maxRows)
        throw AppError(
            QStringLiteral("列表有 %1 行，超过了一个 Excel 工作表能容纳的行数，没有导出。请先用查询缩小列表。")
                .arg(grid->dataset()->rowCount()));
    const QString temp = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    try {
        XlsxSheet sheet(temp, sheetTitle);
        writeListSheet(grid, sheetTitle, userName, sheet, progress);
        sheet.finish();
    } catch (const AppError& e) {
        // Told before the part-written file goes, while the disk is still as full as the write left it.
        const QString text = writeFailure(path, e.text(), 0);
        QFile::remove(temp);
        throw AppError(text);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        throw AppError(QStringLiteral("无法写入文件 %1。").arg(path));
    }
}

void checkFolder(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        throw AppError(QStringLiteral("无法写入文件 %1：文件夹不存在。").arg(path));
    if (!folder.isWritable())
        throw AppError(QStringLiteral("无法写入文件 %1：没有写入该文件夹的权限。").arg(path));
}

} // namespace

void ExportListToExcel(ListGrid* grid, const QString& sheetTitle, const QString& userName, const QString& path,
                       [[maybe_unused]] QWidget* parent) {
    Dataset* ds = grid->dataset();
    if (!ds || !ds->isOpen() || ds->rowCount() == 0 || path.trimmed().isEmpty())
        return;
    // The save dialog has asked whether an existing file is to be replaced.
    checkFolder(path);
    const BusyCursor busy;
    const int current = ds->currentRow();
    std::unique_ptr<ProgressWindow> progress;
    if (ds->rowCount() > 2000)
        progress = std::make_unique<ProgressWindow>(QStringLiteral("正在导出数据，请稍候......"), ds->rowCount());
    const auto step = [&](int n) {
        if (progress)
            progress->setStep(n);
    };
    if (isWorkbookPath(path)) {
        writeWorkbook(grid, sheetTitle, userName, path, step);
    } else {
        const QByteArray bytes = worksheetOfList(grid, sheetTitle, userName, step);
        // Written under a temporary name and put in place when complete: no part-written file stays.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AppError(writeFailure(path, file.errorString(), bytes.size()));
    }
    ds->setCurrentRow(current);
    progress.reset();
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}
