#pragma once
// What a running download or upload tells its user, in the window and in lyrctl alike:
// bytes moved of the total, the mean rate since the transfer began and the time left
// at that rate. Over a slow link a long transfer takes minutes; these say how many.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

namespace lyr::recorder {

// "12.0 of 64.0 MiB, 85.3 MB/s, 0:01 left" (KiB below one MiB); without a rate yet,
// only the amounts.
QString TransferText(uint64_t done, uint64_t total, double seconds);

// Times one transfer from start() (or, without it, from its first figures on). The
// start of the transfer is the better base: the first figures come after the first
// blocks, which would overstate a short transfer's rate.
class TransferMeter {
public:
    void start() { clock_.start(); }
    QString text(uint64_t done, uint64_t total);
    void reset() { clock_.invalidate(); }

private:
    QElapsedTimer clock_;
};

}  // namespace lyr::recorder
