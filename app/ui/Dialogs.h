#pragma once

#include <QString>

class QWidget;

// The one door to message boxes and file dialogs. The program installs the Qt implementation;
// tests install a scripted one. No other code shows a QMessageBox or a QFileDialog.
class Dialogs {
public:
    enum class Buttons { OkCancel, YesNo };

    virtual ~Dialogs() = default;
    // A modal warning with one OK button (a missing required entry).
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // A plain message with one OK button (results and refusals).
    virtual void information(QWidget* parent, const QString& text) = 0;
    // An error text (a failed statement, a bad number) with one OK button.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A question; true for OK or Yes. Cancel (or No) is the default button.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text, Buttons buttons) = 0;
    // File dialogs answer an empty text when cancelled. Filters are separated by ";;"; the save dialog
    // tells which one the user chose through `selectedFilter` when given.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                             QString* selectedFilter = nullptr) = 0;
    // A folder to choose, starting at `dir`; empty when cancelled.
    virtual QString openFolder(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

// The installed implementation (the Qt one unless a test installed another).
Dialogs& dialogs();
// Installs an implementation; nullptr brings back the Qt one. The caller keeps ownership.
void installDialogs(Dialogs* implementation);
