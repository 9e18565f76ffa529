/*
 * Runs the body and returns its status; an escaping exception goes on as text, empty for types
 * outside std::exception, and yields 1.
 */
#include "ui/GuardedRun.h"

#include <exception>

namespace lyr {

int RunGuarded(const std::function<int()>& body, const std::function<void(const QString&)>& showException)
{
    try {
        return body();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
    return 1;
}

}  // namespace lyr
