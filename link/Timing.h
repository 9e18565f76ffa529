#pragma once
// Every time-out and tick interval of the program, in one place. The values are the
// product's; tests shrink them all at once with setTimingScale() so the suite never
// sleeps through a real time-out.

namespace lyr::timing {

inline constexpr int WatchdogMs = 6000;          // after every send
inline constexpr int WatchdogDesignedMs = 9000;  // Timer's designed interval
inline constexpr int FindConnectionMs = 2000;    // "Find WLAN Connection"
inline constexpr int ConnectTimeoutMs = 1500;
inline constexpr int ReadTimeoutMs = 1500;       // also bounds a blocked write
inline constexpr int ReconnectPauseMs = 111;     // after a failed attempt, and idle passes
inline constexpr int ReadPassBudgetMs = 10;      // reads taken in one event-loop pass, at most this long
inline constexpr int AutoSyncDelayMs = 100;      // Timer3
inline constexpr int ClearingTickMs = 500;       // the ticks while the firmware update clears the device
inline constexpr int ClearingWatchdogMs = 5000;  // re-armed at every clearing tick
inline constexpr int ClearingTickLimit = 120;
inline constexpr int ProgressWatchdogMs = 60000; // after a device "work in progress" (85)
inline constexpr int VersionReplyWaitMs = 2000;  // "Synchronize" holds the device this long for the versions
inline constexpr int ScanColumnWatchdogMs = 5000;   // display scan: before the request and after a column
inline constexpr int ScanStartedWatchdogMs = 9000;  // display scan: after the device's status word 0
inline constexpr int ListWatchdogMs = 5000;      // recorder list: before each request
inline constexpr int DownloadWatchdogMs = 7000;  // recording download: before the file request
inline constexpr int DeviceLockPollMs = 200;     // device lock: a holder looks for requests, a waiter for the lock
inline constexpr int UploadSettleMs = 200;       // upload: listened for after the last acknowledgement

// Multiplies every interval handed out by ms(); 1.0 in the product.
void setTimingScale(double scale);
double timingScale();

// The interval to use for a designed value: scaled, never below 1 ms.
int ms(int designedMs);

}  // namespace lyr::timing
