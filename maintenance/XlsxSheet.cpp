#include "maintenance/XlsxSheet.h"

#include "store/Errors.h"

#include <xlsxwriter.h>

XlsxSheet::XlsxSheet(const QString& file, const QString& sheetName) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are finished
    options.use_zip64 = LXW_TRUE;       // large lists may pass the 4 GB parts limit unpacked
    m_book = workbook_new_opt(file.toLocal8Bit().constData(), &options);
    if (!m_book)
        throw AppError(QStringLiteral("无法创建工作簿。"));
    const QByteArray name = sheetName.toUtf8();
    if (workbook_validate_sheet_name(m_book, name.constData()) == LXW_NO_ERROR)
        m_sheet = workbook_add_worksheet(m_book, name.constData());
    if (!m_sheet)
        m_sheet = workbook_add_worksheet(m_book, nullptr);
}

XlsxSheet::~XlsxSheet() {
    // A sheet given up half way (an exception while the list was written) still closes its workbook,
    // which frees it; the caller removes the file.
    if (m_book)
        workbook_close(m_book);
}

void XlsxSheet::text(int row, int column, const QString& text) {
    // A cell of a workbook holds at most 32,767 characters: a longer text is cut and says so.
    constexpr qsizetype longest = 32767;
    QString cell = text;
    if (cell.size() > longest) {
        const QString cutNote = QStringLiteral("……（以下省略）");
        cell.truncate(longest - cutNote.size());
        if (cell.back().isHighSurrogate())
            cell.chop(1);
        cell += cutNote;
    }
    worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), cell.toUtf8().constData(), nullptr);
}

void XlsxSheet::number(int row, int column, double value) {
    worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr);
}

void XlsxSheet::wholeNumber(int row, int column, qint32 value) { number(row, column, value); }

void XlsxSheet::empty(int, int) {
    // An empty cell without a format is simply not written in this format.
}

void XlsxSheet::finish() {
    const lxw_error result = workbook_close(m_book);
    m_book = nullptr;
    if (result != LXW_NO_ERROR)
        throw AppError(QStringLiteral("工作簿写入失败：%1").arg(QString::fromUtf8(lxw_strerror(result))));
}
