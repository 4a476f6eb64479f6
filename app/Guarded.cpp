/*
 * Runs a callback and shows an AppError or std::exception it throws as a dialog; other exceptions
 * pass through.
 */
#include "app/Guarded.h"

#include "app/Dialogs.h"
#include "store/Errors.h"

#include <QString>

void runGuarded(QWidget* parent, const std::function<void()>& body) {
    try {
        body();
    } catch (const AppError& e) {
        dialogs().error(parent, e.text());
    } catch (const std::exception& e) {
        dialogs().error(parent, QString::fromLocal8Bit(e.what()));
    }
}
