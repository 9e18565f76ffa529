#pragma once
// Command bytes, reply codes, frame-word codes and the fixed end-of-operation texts
// of the device protocol. Shared by the program, lyrctl and the simulator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lyr {

inline constexpr uint16_t kDefaultPort = 55555;

// Numbers in device words, frames and commands are little-endian. The caller
// guarantees the bytes are there.
constexpr uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t at = 0)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
           | uint32_t(bytes[at + 3]) << 24;
}
constexpr uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at = 0)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Commands (program -> device); the first byte of each write.
inline constexpr uint8_t CMD_IDENTIFY = 85;
inline constexpr uint8_t CMD_VERSIONS = 18;
inline constexpr uint8_t CMD_FW_APP_START = 12;
inline constexpr uint8_t CMD_FW_LAN_START = 9;
inline constexpr uint8_t CMD_FW_MODULE_START = 23;
inline constexpr uint8_t CMD_SCAN_DISPLAY = 8;
inline constexpr uint8_t CMD_SCAN_CANCEL = 10;
inline constexpr uint8_t CMD_MEM_READ = 16;
inline constexpr uint8_t CMD_MEM_WRITE = 17;
inline constexpr uint8_t CMD_RECORDER = 13;  // ListRequest, FileRequest, UploadAnnounce
inline constexpr uint8_t NextRequest = 0;

// Reply codes (values of ReplyCode).
inline constexpr int32_t NO_REPLY = -1;
inline constexpr int32_t ACK = 0;
inline constexpr int32_t NACK_TX_Port = 1;
inline constexpr int32_t NACK_TX_Queue = 2;
inline constexpr int32_t NACK_TX_Memory = 3;
inline constexpr int32_t NACK_RX_Queue = 4;
inline constexpr int32_t NACK_RX_Time = 5;
inline constexpr int32_t NACK_RX_Data = 6;
inline constexpr int32_t ACK_APPLICATION = 85;
inline constexpr int32_t ACK_FACTORY_IMAGE = 90;

// Frame-word codes: low byte on the common pages...
inline constexpr uint8_t FRAME_MEM_BLOCK = 16;
inline constexpr uint8_t FRAME_VERSIONS = 18;
inline constexpr uint8_t FRAME_SKIP2 = 192;
// ...and low 16 bits on the recorder page.
inline constexpr uint16_t GRIP_MOVE = 2;
inline constexpr uint16_t ListEntryFrame = 269;
inline constexpr uint16_t FileHeaderFrame = 525;
inline constexpr uint16_t DataBlockFrame = 781;

// Sizes an item needs in its frame, counted from its code word.
inline constexpr int kListEntryBytes = 32;
inline constexpr int kFileHeaderBytes = 8;
inline constexpr int kDataBlockBytes = 4100;
inline constexpr int kMemBlockBytes = 256;
inline constexpr int kVersionsBytes = 8;

// Framing: a 32-bit little-endian total length (prefix included), then the payload.
inline constexpr uint32_t kMinFrameTotal = 8;
inline constexpr uint32_t kMaxFrameTotal = 8204;
inline constexpr int kMaxPayload = 8200;

namespace text {
inline constexpr std::string_view Timeout = "Timeout: Device doesn't respond!";
inline constexpr std::string_view AccessPointNotFound = "Access Point LYR7x not found!";
inline constexpr std::string_view NoConnectionOrFile = "No connection or file available!";
inline constexpr std::string_view NoConnection = "No connection available!";
inline constexpr std::string_view NoTarget = "No Target selected!";
inline constexpr std::string_view CannotLoad = "File cannot be loaded into LYR!";
inline constexpr std::string_view TransferFinished = "File transfer finished successfully!";
inline constexpr std::string_view DriverException = "Exception caused by device driver!";
inline constexpr std::string_view NoQfw = "No  *.QFW File!";
inline constexpr std::string_view NoBin = "No  *.BIN File!";
inline constexpr std::string_view ErrorOnReading = "Error on reading!";
}  // namespace text

// The NACK table: text for codes 1..6, empty for any other code.
constexpr std::string_view NackText(int32_t code)
{
    switch (code) {
    case NACK_RX_Queue: return "NACK_RX_Queue: Configuration can not be saved!";
    case NACK_RX_Time: return "NACK_RX_Time: Timeout at transfer!";
    case NACK_RX_Data: return "NACK_RX_Data: Data failure at transfer!";
    case NACK_TX_Port: return "NACK_TX_Port: Data can not be sent to external task!";
    case NACK_TX_Queue: return "NACK_TX_Queue: Data can not be sent to external task!";
    case NACK_TX_Memory: return "NACK_TX_Memory: Data can not be sent to external task!";
    default: return {};
    }
}

}  // namespace lyr
