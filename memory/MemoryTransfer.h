#pragma once
// "Laden vom LYR74", "Speichern im LYR74" and "Alles Löschen": the memory image moved
// to and from the device one slot per command, and the memory blocks the device
// answers with. The page's state (L_SBytes, the read state in LB_Speicher, whether
// B_Laden and B_Speichern are enabled) lives here; the window mirrors it, lyrctl
// prints it.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/FrameItems.h"
#include "link/Outcome.h"
#include "memory/SlotRecord.h"

namespace lyr {
class Operation;
class Session;
}

namespace lyr::memory {

class MemoryImage;

inline constexpr char16_t kReadingText[] = u"Try to read out...";
inline constexpr char16_t kReadDoneText[] = u"Read from LYR74!";
inline constexpr char16_t kAllSlotsDoneText[] = u"16128  OK!";
inline constexpr char16_t kClearQuestion[] = u"Wirklich alle Speicherplätze im LYR74 löschen?";
inline constexpr char16_t kWriteErrorText[] = u"Error on saving!";
inline constexpr char16_t kClearErrorText[] = u"Fehler beim Speichern!";

// The end text of a transfer stopped on request: "Stopped after 12 of 63 slots.".
QString StoppedText(int slotsDone);

// L_SBytes once `slot` is done: its byte count, or "16128  OK!" after the last slot.
QString SlotBytesText(int slot);

// The end text of a read that missed slots: "Slot 10 not received from LYR74!" or
// "Slots 3, 10-63 not received from LYR74!", runs of slots joined.
QString MissingSlotsText(std::span<const int> missing);

class MemoryTransfer : public QObject {
    Q_OBJECT
public:
    MemoryTransfer(Session& session, MemoryImage& image, QObject* parent = nullptr);

    // Each ends with B_Laden and B_Speichern enabled; without a link they do nothing.
    // Succeeds with "Read from LYR74!" when all 63 slots arrived; shows nothing.
    QCoro::Task<Outcome> read();
    // Succeeds with "16128  OK!"; shows "Error on saving!" when the device refuses a slot.
    QCoro::Task<Outcome> write();
    // Asks first; succeeds with "16128  OK!"; shows "Fehler beim Speichern!" on a refusal.
    QCoro::Task<Outcome> clear();
    // Ends a running read, write or clear once the slot in flight is done (its block
    // or its acknowledgement arrived), so the device is never left inside a slot's
    // exchange; it ends cancelled with StoppedText. The window has no such button.
    void stop();

    QString bytesText() const;  // L_SBytes
    // The slot L_SBytes counts to; 0 when a transfer starts.
    int lastSlotDone() const { return lastSlotDone_; }
    bool running() const { return running_; }
    bool readEnabled() const { return !running_; }                    // B_Laden
    bool writeEnabled() const { return !running_ && writeUnlocked_; }  // B_Speichern
    // A memory-slot file was opened: its records may now be written to the device.
    void unlockWrite();
    // The slots the last read did not receive, in order.
    std::vector<int> missingSlots() const;

signals:
    void stateChanged();
    // LB_Speicher's one item during and after a read.
    void readStateChanged(const QString& text);
    // A block reached the image: its grid row can be shown again.
    void slotStored(int slot);

private:
    ItemReply takeBlock(std::span<const uint8_t> item);
    // Writes slots 1..63 in turn, each with the record recordOf(slot), until the
    // device refuses one: then errorText is the end text.
    // `operation` belongs to the awaiting caller.
    QCoro::Task<Outcome> writeSlots(Operation* operation, std::function<RecordView(int slot)> recordOf,
                                    QString errorText);
    void begin();
    void end();
    void setLastSlotDone(int slot);

    Session& session_;
    MemoryImage& image_;
    int lastSlotDone_ = 0;
    bool running_ = false;
    bool writeUnlocked_ = false;
    bool stopRequested_ = false;
    std::array<bool, kSlotCount> received_{};
    bool malformedShown_ = false;  // "Error on reading!" is shown once per read
};

}  // namespace lyr::memory
