// The installer window as drawn now: the PNG of `kythost ui shot`, read back as RGBA
// through ImageMagick, for looking at single pixels.
#pragma once

#include <cstdlib>
#include <string>

#include "installer/program/tests/setup_machine.h"

namespace kyt::installer::testing {

class Shot {
  public:
    Shot(const SetupMachine& machine, const std::string& folder) {
        const std::string png = folder + "/shot.png";
        const std::string raw = folder + "/shot.rgba";
        ok_ = machine.Ui("shot", {png}).status == 0 &&
              std::system(("convert " + png + " -depth 8 RGBA:" + raw).c_str()) == 0;
        pixels_ = ReadFile(raw);
        ok_ = ok_ && pixels_.size() == 600u * 410u * 4u;
    }
    bool ok() const { return ok_; }
    unsigned char At(int x, int y, int channel) const {
        const auto at = (static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)) * 4 +
                        static_cast<std::size_t>(channel);
        return static_cast<unsigned char>(pixels_[at]);
    }
    // Rows of the control's rect holding a pixel that `ink` accepts: the text's height. The
    // rect's rim is left out, where rounded corners show the body behind.
    int InkHeight(const ControlLine& c, bool (*ink)(const Shot&, int, int)) const {
        int top = -1, bottom = -1;
        for (int y = c.y + 2; y < c.y + c.height - 2; ++y) {
            for (int x = c.x + 8; x < c.x + c.width - 8; ++x) {
                if (ink(*this, x, y)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    }

  private:
    bool ok_ = false;
    std::string pixels_;
};

}  // namespace kyt::installer::testing
