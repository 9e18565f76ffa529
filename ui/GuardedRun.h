#pragma once
// The program's outermost frame: an exception that escapes the program's body is
// shown, and the exit status then says that the program failed.

#include <QString>
#include <functional>

namespace lyr {

int RunGuarded(const std::function<int()>& body, const std::function<void(const QString&)>& showException);

}  // namespace lyr
