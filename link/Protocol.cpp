/*
 * Maps a reply code to its fixed text; the views point at string literals, so callers may keep
 * them.
 */
#include "link/Protocol.h"

namespace lyr {

std::string_view NackText(int32_t code)
{
    switch (code) {
    case NACK_RX_Queue: return "NACK_RX_Queue: Configuration can not be saved!";
    case NACK_RX_Time: return "NACK_RX_Time: Timeout at transfer!";
    case NACK_RX_Data: return "NACK_RX_Data: Data failure at transfer!";
    case NACK_TX_Port: return "NACK_TX_Port: Data can not be sent to external task!";
    case NACK_TX_Queue: return "NACK_TX_Queue: Data can not be sent to external task!";
    case NACK_TX_Memory: return "NACK_TX_Memory: Data can not be sent to external task!";
    // NO_REPLY (-1), ACK (0) and ACK_APPLICATION (85) end here with an empty view.
    default: return {};
    }
}

}  // namespace lyr
