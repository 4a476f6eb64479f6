#pragma once

#include "accounts/DayReport.h"

#include <QDate>
#include <QWidget>

#include <vector>

class ComputedList;
class DataModule;
class DateBox;
class ListGrid;
class QLabel;
class Settings;
class ShopOperations;

// "日结报表": the day's books for a day or a range of days, per user and in total (see DayReport); printed
// on the receipt printer when this PC has one, otherwise as a page; exported like every list. The profit
// is shown to the super administrator only.
class DayReportWindow : public QWidget {
    Q_OBJECT
public:
    DayReportWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent);

    // Computes the report for the days set; false (said) when they are not a valid range.
    bool refresh();
    // "打 印".
    void print();
    ListGrid* grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool showsProfit() const;

    DataModule& m_data;
    Settings& m_settings;
    ShopOperations& m_shop;
    ComputedList* m_rows;
    ListGrid* m_grid;
    DateBox* m_from;
    DateBox* m_to;
    QLabel* m_storedValue; // what the shop holds for its members: owed to them
    bool m_profitWithheld = false;
    bool m_placed = false;
    // The report last computed, and its days.
    std::vector<DayReportRow> m_report;
    QDate m_reportFrom, m_reportTo;
};
