/*
 * Runs a handler body and turns whatever it throws into an error box and the answer false; work
 * done before the throw is not undone.
 */
#include "app/ui/Guarded.h"

#include "app/ui/Dialogs.h"
#include "store/engine/Errors.h"

#include <QString>

bool runGuarded(QWidget* parent, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const AppError& e) {
        dialogs().error(parent, e.text());
    } catch (const std::exception& e) {
        dialogs().error(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        dialogs().error(parent, QStringLiteral("发生了未知错误，操作没有完成。"));
    }
    return false;
}
