#pragma once

#include <QWidget>

class QPlainTextEdit;

// "使用帮助": the quick-start text, read-only and selectable, in one tab.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // The text, line by line.
    static QStringList lines();
    QPlainTextEdit* text() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};
