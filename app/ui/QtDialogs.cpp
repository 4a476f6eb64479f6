#include "app/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class QtDialogs final : public Dialogs {
public:
    void warning(QWidget* parent, const QString& text) override {
        QMessageBox::warning(parent, QStringLiteral("警告"), text, QMessageBox::Ok);
    }
    void information(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    }
    void error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
    }
    bool confirm(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override {
        const auto yes = buttons == Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes;
        const auto no = buttons == Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::No;
        // A question before a change or deletion ("警告！") warns; any other asks.
        QMessageBox box(title == QStringLiteral("警告！") ? QMessageBox::Warning : QMessageBox::Question, title, text,
                        yes | no, parent);
        box.setDefaultButton(no);
        return box.exec() == yes;
    }
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                     QString* selectedFilter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
    }
    QString openFolder(QWidget* parent, const QString& caption, const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
};

QtDialogs g_qtDialogs;
Dialogs* g_installed = nullptr;

} // namespace

Dialogs& dialogs() { return g_installed ? *g_installed : g_qtDialogs; }

// The pointer is kept without ownership, so the implementation must live as long as it is
// installed. Null brings the Qt dialogs back.
void installDialogs(Dialogs* implementation) { g_installed = implementation; }
