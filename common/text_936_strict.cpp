#include "common/text_936_strict.h"

#include <array>
#include <vector>

#include "common/text.h"
#include "platform/text_codec.h"

namespace kyt {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLeads = 0xFE - kFirstLead + 1;
constexpr unsigned kTrails = 190;  // 40..7E and 80..FE

int TrailIndex(unsigned char b) {
    if (b >= 0x40 && b <= 0x7E) {
        return b - 0x40;
    }
    if (b >= 0x80 && b <= 0xFE) {
        return b - 0x80 + 63;
    }
    return -1;
}

// What the system's code page 936 makes of every byte above 7F and every lead/trail pair,
// learned from one conversion of all of them, each ended by a line feed. A piece that
// does not come back as exactly one character other than '?' has none.
class Table936 {
  public:
    Table936() {
        std::string all;
        all.reserve(2 * 2 + kLeads * kTrails * 3);
        for (unsigned b : {0x80u, 0xFFu}) {
            all += static_cast<char>(b);
            all += '\n';
        }
        for (unsigned lead = kFirstLead; lead < kFirstLead + kLeads; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail != 0x7F) {
                    all += static_cast<char>(lead);
                    all += static_cast<char>(trail);
                    all += '\n';
                }
            }
        }
        // The real codec: a test's fake of the area must not become the table.
        std::u16string wide;
        os::DefaultArea<os::TextCodec>().ToWide(os::kCodePage936, all, wide);
        std::vector<char16_t> pieces = Pieces(wide);
        if (pieces.size() == 2 + kLeads * kTrails) {
            euro_ = pieces[0];
            lastByte_ = pieces[1];
            std::copy(pieces.begin() + 2, pieces.end(), pairs_.begin());
        }
    }

    char16_t Single(unsigned char b) const { return b == 0x80 ? euro_ : lastByte_; }
    char16_t Pair(unsigned char lead, int trail) const {
        return pairs_[(lead - kFirstLead) * kTrails + static_cast<unsigned>(trail)];
    }

  private:
    static std::vector<char16_t> Pieces(const std::u16string& wide) {
        std::vector<char16_t> pieces;
        std::size_t start = 0;
        for (std::size_t end; (end = wide.find(u'\n', start)) != std::u16string::npos;
             start = end + 1) {
            const bool one = end - start == 1 && wide[start] != u'?';
            pieces.push_back(one ? wide[start] : kReplacement);
        }
        return pieces;
    }

    char16_t euro_ = kReplacement;
    char16_t lastByte_ = kReplacement;
    std::array<char16_t, kLeads * kTrails> pairs_{};  // 0 until learned: no character
};

const Table936& Table() {
    static const Table936 table;
    return table;
}

}  // namespace

std::u16string Decode936Strict(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            continue;
        }
        const int trail =
            i + 1 < bytes.size() ? TrailIndex(static_cast<unsigned char>(bytes[i + 1])) : -1;
        if (IsLeadByte936(bytes[i]) && trail >= 0) {
            const char16_t c = Table().Pair(b, trail);
            out += c != 0 ? c : kReplacement;
            ++i;
        } else {
            out += b == 0x80 || b == 0xFF ? Table().Single(b) : kReplacement;
        }
    }
    return out;
}

}  // namespace kyt
