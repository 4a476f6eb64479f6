#pragma once

class QCoreApplication;

// Every text the program shows is Chinese, Qt's own too: its dialogs' buttons and labels, the file
// dialogs' kinds of file and their dates, the print preview.
//
// Dates in Qt's file dialogs follow the system's time locale, read once while the application object
// is made; preferChineseDates(), called before that, points it at zh_CN for that moment only, and
// installChineseTexts(), called after, gives the C library the user's own locale back.
void preferChineseDates();
void installChineseTexts(QCoreApplication& app);
