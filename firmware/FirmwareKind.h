#pragma once
// The three kinds of firmware the device takes, shared by the program and the
// simulator.

namespace lyr {

enum class FirmwareKind { None, Application, LanDriver, Module };

}  // namespace lyr
