#pragma once

#include "store/Tickets.h"

#include <QWidget>

#include <optional>

class DataModule;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Returns by ticket: `ReturnTicketEdit` takes a ticket's number (scanned from its receipt) and Enter, `ReturnGrid`
// lists its sales (name, model, code, sold, already returned, price paid, and "退货数量" to type), and
// `AddReturnButton` hands the quantities typed to the basket as return lines.
class ReturnPanel : public QWidget {
    Q_OBJECT
public:
    ReturnPanel(DataModule& data, QWidget* parent);

    // Looks the ticket up and lists it; false (said to the user) when there is none.
    bool showTicket(const QString& number);
    const std::optional<Tickets::Ticket>& ticket() const { return m_ticket; }
    void clear();

    struct Chosen {
        const Tickets::Line* line;
        double quantity;
    };

signals:
    // The quantities typed, each at most what is left to return of its sale.
    void returnsChosen(const std::vector<Chosen>& chosen);

private:
    void addChosen();

    DataModule& m_data;
    std::optional<Tickets::Ticket> m_ticket;
    std::vector<const Tickets::Line*> m_rows; // the sales listed, in the grid's order
    QLineEdit* m_number;
    QTableWidget* m_grid;
    QPushButton* m_add;
};
