/*
 * Fills a kept table on a thread of its own and optionally counts its customers there. The
 * constructor starts the thread, which opens the connection, reads the records step by step inside
 * one reading transaction and then queues the arrival notice. A failure or a cancel is caught and
 * kept as an exception pointer, so the notice is queued either way. The results are members
 * without a lock: wait() has to come before rows(), mark() and customers() are read.
 */
#include "store/live/ApartLoad.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/live/CustomerBook.h"
#include "store/live/Dataset.h"
#include "store/live/KeptTable.h"

#include <QObject>
#include <QThread>

namespace {
// The cancel flag is looked at between steps, so a larger step makes a stopped load end later.
constexpr int kRowsPerStep = 20000;
}

ApartLoad::ApartLoad(std::function<void(Database&)> open, Table table, QObject* home, std::function<void()> hook,
                     std::function<void()> arrived) {
    m_thread = std::thread([this, open = std::move(open), table = std::move(table), home, hook = std::move(hook),
                            arrived = std::move(arrived)] {
        read(open, table, home, hook);
        QMetaObject::invokeMethod(home, arrived, Qt::QueuedConnection);
    });
}

ApartLoad::~ApartLoad() {
    // Set before the join, so that the loop in read() gives up between two steps rather than
    // reading the table to its end.
    m_cancelled = true;
    wait();
}

void ApartLoad::wait() {
    // After the first join the thread is no longer joinable, so the destructor may wait again
    // after a caller did.
    if (m_thread.joinable())
        m_thread.join();
}

KeptTable* ApartLoad::rows() const { return m_error ? nullptr : m_kept.get(); }

void ApartLoad::read(const std::function<void(Database&)>& open, const Table& table, QObject* home,
                     const std::function<void()>& hook) {
    try {
        m_db = std::make_unique<Database>();
        open(*m_db);
        // The records are read once, in the table's order: a page cache would only hold memory.
        m_db->useSmallCache();
        m_rows = std::make_unique<Dataset>(*m_db, table.datasetName);
        m_rows->setWriteTarget(table.name, table.key, table.hideKey);
        m_rows->setStreamed(true);
        m_kept = std::make_unique<KeptTable>(*m_rows, table.name, table.key, table.day);
        // The feed's mark and the records of one moment.
        m_db->begin(Database::Begin::Reading);
        m_mark = m_db->feedMark();
        if (hook)
            hook();
        m_kept->beginLoad();
        while (!m_kept->loadStep(kRowsPerStep))
            if (m_cancelled)
                throw DbError(QStringLiteral("cancelled"));
        m_db->commit();
        m_db->close();
        if (table.countCustomers) {
            m_customers = std::make_unique<CustomerBook>(*m_kept);
            m_customers->settle();
        }
    } catch (...) {
        m_error = std::current_exception();
    }
    // Done here because a QObject can only be moved by the thread it lives in, and after a failure
    // too, since the home thread outlives this one.
    if (m_rows)
        m_rows->moveToThread(home->thread());
}
