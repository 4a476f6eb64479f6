#pragma once

#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>

class DataModule;
class Dataset;
class DateBox;
class QCheckBox;
class QComboBox;
class QPushButton;
class SalesBarChart;

// The page "销售统计": a bar chart of the profit or the sales amount per month of a year, and one per
// day of a month, or per day between two days when "起止日期" is ticked. Each chart has its own query on
// the shared connection.
class SalesCharts : public QWidget {
    Q_OBJECT
public:
    enum class Measure { Profit, Amount };

    SalesCharts(DataModule& data, QWidget* parent = nullptr);
    ~SalesCharts() override;

    // The year and month boxes take the date's year and month.
    void setPeriod(const QDate& day);
    // The four buttons. Year and month are read from the boxes as whole numbers; a text that is not
    // one stops with a message and leaves the chart as it was. With "起止日期" ticked the lower chart
    // shows every day from the first day to the last (at most 366 days).
    void showMonthly(Measure measure);
    void showDaily(Measure measure);
    // Closes both queries (the window closes).
    void closeQueries();
    // "起止日期" of the lower chart.
    void setDayRange(bool ranged, const QDate& from, const QDate& to);

    SalesBarChart* monthlyChart() const { return m_monthly; }
    SalesBarChart* dailyChart() const { return m_daily; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    bool m_stale = false;
    // What a chart was last asked to show: drawn again so when the sales change.
    struct MonthlyAsk {
        Measure measure;
        int year;
    };
    struct DailyAsk {
        Measure measure;
        bool ranged;
        QDate from{}, to{};
    };
    void drawMonthly(const MonthlyAsk& ask);
    void drawDaily(const DailyAsk& ask);

    DataModule& m_data;
    std::optional<MonthlyAsk> m_monthlyShown;
    std::optional<DailyAsk> m_dailyShown;
    std::unique_ptr<Dataset> m_monthlyQuery; // ADOQuery1
    std::unique_ptr<Dataset> m_dailyQuery;   // ADOQuery2
    SalesBarChart* m_monthly;
    SalesBarChart* m_daily;
    QComboBox* m_monthlyYear;
    QComboBox* m_dailyYear;
    QComboBox* m_dailyMonth;
    QCheckBox* m_range;
    DateBox* m_from;
    DateBox* m_to;
};
