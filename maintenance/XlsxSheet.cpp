/*
 * Writes worksheet cells to an .xlsx file through libxlsxwriter. The constructor opens the
 * workbook, the cell methods pass their results to check(), and finish() closes the file and
 * throws the first error kept. Without finish(), the destructor closes the workbook and reports
 * nothing.
 */
#include "maintenance/XlsxSheet.h"

#include "store/engine/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace {

// Excel's rules for a sheet name: 1 to 31 characters, none of []:*?/\, no apostrophe at either end.
bool validSheetName(const QString& name) {
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return false;
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return false;
    return true;
}

QString reason(int error) { return QString::fromUtf8(lxw_strerror(lxw_error(error))); }

} // namespace

XlsxSheet::XlsxSheet(const QString& file, const QString& sheetName)
    : m_tempFolder(QFile::encodeName(QFileInfo(file).absolutePath())) {
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row in memory, so cells must come in row
    // order.
    options.constant_memory = LXW_TRUE;
    // The options hold a bare pointer, so the encoded path lives in a member as long as the
    // workbook.
    options.tmpdir = m_tempFolder.data();
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!m_book)
        throw AppError(QStringLiteral("无法创建工作簿 %1。").arg(file));
    const QByteArray name = (validSheetName(sheetName) ? sheetName : QStringLiteral("Sheet1")).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, name.constData());
    if (!m_sheet) {
        // The library gives the file up with the workbook; nothing was written yet.
        workbook_close(m_book);
        // The destructor does not run when a constructor throws, so the clean-up is done here.
        m_book = nullptr;
        QFile::remove(file);
        throw AppError(QStringLiteral("无法创建工作簿 %1。").arg(file));
    }
}

XlsxSheet::~XlsxSheet() {
    if (m_book && !m_finished)
        workbook_close(m_book); // the caller removes the part-written file
}

void XlsxSheet::check(int error) {
    if (error != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
        m_error = error;
}

void XlsxSheet::text(int row, int column, const QString& text) {
    if (text.isEmpty())
        return;
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr));
}

void XlsxSheet::number(int row, int column, double value) {
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
}

void XlsxSheet::wholeNumber(int row, int column, qint32 value) { number(row, column, double(value)); }

void XlsxSheet::empty(int, int) {}

void XlsxSheet::finish() {
    // workbook_close() frees the workbook even when it fails, so the destructor must not close it
    // again.
    m_finished = true;
    const int closed = workbook_close(m_book);
    m_book = nullptr;
    if (m_error != LXW_NO_ERROR)
        throw AppError(QStringLiteral("工作簿没有写完：%1").arg(reason(m_error)));
    if (closed != LXW_NO_ERROR)
        throw AppError(reason(closed));
}
