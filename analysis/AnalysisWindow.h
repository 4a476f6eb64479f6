#pragma once

#include "analysis/AgeingFigures.h"
#include "analysis/HourFigures.h"
#include "analysis/SellerFigures.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

class ComputedList;
class Database;
class DataModule;
class DateBox;
class ListGrid;
class QChartView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class AgeingView;
class HourView;
class ShopOperations;
class SizeCurveView;

// "销售分析": what sells and what sleeps in a period, the stock's ages and the sales by hour. The figures are read on
// a thread of their own through connections of their own, so the window never stops answering; beyond half a
// second a bar shows the reading and "取消" stops it. Each view is a list grid with its footer, printed and exported
// like every list, with a chart beside it. Only for the super administrator: the views show purchase prices and
// profit.
class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    AnalysisWindow(DataModule& data, ShopOperations& shop, QWidget* parent);
    ~AnalysisWindow() override;

    // "统计": reads the figures of the period in the date boxes (a bad date is said, nothing read).
    void compute();
    // Waits for a reading under way to end and shows it (tests, the benchmark).
    void waitForFigures();
    // Waits for a long list of sellers being filled apart and shows it.
    void waitForList();
    // The quick periods of AnalysisPeriodBox, by their place in it.
    enum class Period { Today, ThisWeek, ThisMonth, LastMonth, ThisSeason, ThisYear };
    void choosePeriod(Period period);
    ListGrid* sellerGrid() const { return m_sellerGrid; }
    const SellerFigures::Figures* figures() const { return m_figures.get(); }

signals:
    // The figures of a reading are shown.
    void figuresShown();

private:
    // What a reading reads: the sellers of the period (with their size curves), the stock's ages today, or the
    // period's sales by hour.
    enum class View { Sellers, Ageing, Hours };
    View viewShown() const;
    // A tab shown: its figures are read when the period's have not been yet.
    void tabShown();
    void startReading(View view);
    void readingEnded();
    // Shows the sellers of the chosen group, all of them or the top or bottom N.
    void showSellers();
    void stopReading();
    void stopFilling();

    DataModule& m_data;
    ShopOperations& m_shop;
    QComboBox* m_period;
    DateBox* m_from;
    DateBox* m_to;
    QPushButton* m_show;
    QTabWidget* m_tabs;
    QComboBox* m_group;
    QComboBox* m_top;
    ComputedList* m_sellerRows;
    ListGrid* m_sellerGrid;
    QChartView* m_sellerChart;
    SizeCurveView* m_sizeCurve;
    AgeingView* m_ageing;
    HourView* m_hours;
    QLabel* m_stamp;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QTimer* m_progressDelay;

    // The reading under way: its thread, its answer or failure, and the flag that stops it.
    std::thread m_reader;
    std::unique_ptr<Database> m_readerDb; // the readings' own connection, opened by the first, kept for the next
    std::unique_ptr<Database> m_apartDb;  // a second one, which reads beside it
    std::atomic<bool> m_cancelled{false};
    int m_reading = 0; // counts the readings: the end of one that was stopped is not shown
    View m_readingView = View::Sellers;
    std::unique_ptr<SellerFigures::Figures> m_readSellers;
    std::unique_ptr<AgeingFigures::Figures> m_readAgeing;
    std::unique_ptr<HourFigures::Figures> m_readHours;
    QString m_readError;
    // The period asked for with "统计", and which views still show an earlier one (or none).
    QDate m_askedFrom, m_askedTo;
    std::array<bool, 3> m_stale{true, true, true};
    QString m_periodText;
    std::array<QString, 3> m_stamps;                   // what AnalysisStampLabel says of each view's figures
    std::unique_ptr<SellerFigures::Figures> m_figures; // what the views show
    std::unique_ptr<AgeingFigures::Figures> m_ageingFigures;
    std::unique_ptr<HourFigures::Figures> m_hourFigures;

    // A list of more sellers than this is filled apart.
    static constexpr size_t kFilledHere = 2000;
    std::thread m_filler;
    std::unique_ptr<ComputedList> m_filled; // the list it fills, which the grid's list takes over
    int m_filling = 0;                      // counts the lists filled: one shown no longer is dropped
};
