/*
 * Ties a session's hold to this object's lifetime; only a granted hold is ended.
 */
#include "link/DeviceHold.h"

#include "link/Session.h"

namespace lyr {

DeviceHold::DeviceHold(Session& session) : session_(session), held_(session.beginHold(*this)) {}

DeviceHold::~DeviceHold()
{
    if (held_)
        session_.endHold(*this);
}

}  // namespace lyr
