#pragma once

#include <QString>

// The two editions of the program differ only in these texts.
struct EditionTexts {
    QString caption;    // main window caption
    QString goodsTitle; // upper title over the first four columns of the stock list
    QString buildDate;  // build date given to the update check
};

EditionTexts editionTexts(int edition);
// The edition this program was built as (1 or 2).
int currentEdition();
inline EditionTexts currentEditionTexts() { return editionTexts(currentEdition()); }

inline QString applicationTitle() { return QStringLiteral("Velorin进销存"); }
