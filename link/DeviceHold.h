#pragma once
// Holds the device for a run of several operations that nothing may come between
// ("Download All New": the list, then one download after another). While it is held,
// the only operations that start are those started within it; the automatic
// "Synchronize" and every other operation wait or are refused as while an operation
// runs.

namespace lyr {

class Session;

class DeviceHold {
public:
    // Takes the device unless an operation runs or another hold has it; then it
    // converts to false.
    explicit DeviceHold(Session& session);
    ~DeviceHold();
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    explicit operator bool() const { return held_; }

private:
    Session& session_;
    bool held_ = false;
};

}  // namespace lyr
