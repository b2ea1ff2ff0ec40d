// The model's clock.
#pragma once

namespace kyt::kernelrun {

class Machine;

// The local time of day that the next clock reads give (on a fixed date).
void SetLocalTime(Machine& machine, int hour, int minute, int second);

}  // namespace kyt::kernelrun
