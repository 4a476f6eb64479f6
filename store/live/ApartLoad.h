#pragma once

#include "store/engine/Feed.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class CustomerBook;
class Database;
class Dataset;
class KeptTable;
class QObject;

// A whole table read on a thread of its own, through a connection of its own, in one snapshot of the
// shop together with the feed's mark of that moment: no sale, keystroke or click waits for it. When the
// read ends (or fails), `arrived` is queued to `home`'s thread, which then takes the rows over in one
// step (KeptTable::adopt) and applies what was written since the mark.
class ApartLoad {
public:
    struct Table {
        QString name, key, day;
        QString datasetName; // the object name of the dataset the rows are read into
        bool hideKey = false;
        bool countCustomers = false; // the sale records: their customers are counted on the thread too
    };
    // `open` makes the load's connection; `hook` runs once the snapshot is taken (tests hold it there to
    // write meanwhile).
    ApartLoad(std::function<void(Database&)> open, Table table, QObject* home, std::function<void()> hook,
              std::function<void()> arrived);
    ApartLoad(const ApartLoad&) = delete;
    ApartLoad& operator=(const ApartLoad&) = delete;
    // Stops a load under way (nobody is told: its result is dropped).
    ~ApartLoad();

    // Waits for the read to end.
    void wait();
    // After wait(): the rows read, or nullptr when the read failed; the feed's mark of their moment.
    KeptTable* rows() const;
    const FeedMark& mark() const { return m_mark; }
    // After wait(): the customers of the rows read, when asked for (nullptr otherwise).
    CustomerBook* customers() const { return m_error ? nullptr : m_customers.get(); }

private:
    void read(const std::function<void(Database&)>& open, const Table& table, QObject* home,
              const std::function<void()>& hook);

    std::thread m_thread;
    // Declared so that each goes before what it uses.
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Dataset> m_rows;
    std::unique_ptr<KeptTable> m_kept;
    std::unique_ptr<CustomerBook> m_customers;
    FeedMark m_mark;
    std::exception_ptr m_error;
    std::atomic<bool> m_cancelled{false};
};
