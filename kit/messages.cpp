/*
 * Packs a point or a wheel delta into the words of a message and reads the delta back.
 */
#include "kit/messages.h"

namespace kyt::kit {

Message PointMessage(uint32_t id, Point point, uintptr_t wParam) {
    Message message;
    message.id = id;
    message.wParam = wParam;
    // Narrowing to 16 bits first keeps a negative x out of y's half: -1 becomes 0xFFFF, not
    // 0xFFFFFFFF.
    const auto x = static_cast<uint32_t>(static_cast<uint16_t>(point.x));
    const auto y = static_cast<uint32_t>(static_cast<uint16_t>(point.y));
    message.lParam = static_cast<intptr_t>(x | (y << 16));
    message.point = point;
    return message;
}

Message WheelMessage(Point point, int delta) {
    const auto high = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta)));
    return PointMessage(kWmMouseWheel, point, static_cast<uintptr_t>(high << 16));
}

int WheelDelta(uintptr_t wParam) {
    // The int16_t cast restores the sign: a high word of 0xFF88 gives -120, not 65416.
    return static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
}

}  // namespace kyt::kit
