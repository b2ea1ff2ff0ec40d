/*
 * Converts text between UTF-16, UTF-8 and Windows code pages, putting a question mark where
 * something can't be converted. Code pages go through iconv: Convert runs the descriptor over the
 * input and hands each sequence iconv rejects to a fallback, which for 936 first tries the
 * Windows-only characters. UTF-16 passes through iconv as little-endian bytes, so the helpers here
 * pack and unpack units. UTF-8 is handled without iconv.
 */
#include "platform/host/text/text_codec.h"

#include <iconv.h>

#include <cerrno>

#include "platform/host/text/cp936_windows.h"

namespace kyt::host {
namespace {

constexpr std::uint32_t kCodePage936 = 936;

// One iconv descriptor per code page conversion; closed on every path.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same descriptor a second time.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Runs the conversion; at an invalid input sequence `fallback(at, left, out)` appends
// what stands for it and returns the number of input bytes it takes (at least one).
template <class Fallback>
void Convert(const Iconv& cd, std::string_view input, std::string& out, Fallback fallback) {
    char buffer[1024];
    char* src = const_cast<char*>(input.data());
    std::size_t left = input.size();
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t rc = iconv(cd.get(), &src, &left, &dst, &room);
        // Keeps what was converted before the stop; iconv can produce output and still report an
        // error.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means that the buffer is full, so the loop goes on with an empty one. Other
        // errors mean an invalid or incomplete sequence at `src`.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        std::size_t n = fallback(src, left, out);
        // The fallback must take between 1 and `left` bytes: zero would loop forever, and more
        // would make `left` wrap around.
        src += n;
        left -= n;
        // Returns the descriptor to its initial state before it resumes after the skipped bytes.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
}

char16_t Unit(const char* at) {
    auto lo = static_cast<unsigned char>(at[0]);
    auto hi = static_cast<unsigned char>(at[1]);
    return static_cast<char16_t>(lo | (hi << 8));
}

void AppendUnit(std::string& bytes, char16_t c) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
}

std::string ToUtf16Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        AppendUnit(bytes, c);
    }
    return bytes;
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // An odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(Unit(bytes.data() + i));
    }
    return out;
}

bool IsSurrogatePair(const char* at, std::size_t left) {
    if (left < 4) {
        return false;
    }
    char16_t high = Unit(at), low = Unit(at + 2);
    return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
}

std::string IconvName(std::uint32_t codePage) {
    return "CP" + std::to_string(codePage);
}

// For U+20AC `trail` is 2: the lead is 0xE0 | 2 = 0xE2, followed by 0x82 and 0xAC. The caller must
// pass a code point of at most 0x10FFFF that isn't a surrogate.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    const int trail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLead[trail] | (code >> (6 * trail)));
    for (int k = trail - 1; k >= 0; --k) {
        out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
    }
}

}  // namespace

// Returns false, with `out` empty, when iconv doesn't offer the conversion. Bad input is no
// failure; it becomes question marks.
bool CodePageToUtf16(std::uint32_t codePage, std::string_view text, std::u16string& out) {
    out.clear();
    Iconv cd("UTF-16LE", IconvName(codePage).c_str());
    if (!cd.ok()) {
        return false;
    }
    const bool cp936 = codePage == kCodePage936;
    std::string bytes;
    Convert(cd, text, bytes, [cp936](const char* at, std::size_t left, std::string& to) {
        std::size_t used = 0;
        char16_t c =
            cp936 ? WindowsOnly936ToWide(reinterpret_cast<const unsigned char*>(at), left, used)
                  : u'\0';
        // An unknown sequence costs one byte, so the byte after a bad lead is converted again on
        // its own.
        AppendUnit(to, used == 0 ? u'?' : c);
        return used == 0 ? std::size_t{1} : used;
    });
    out = FromUtf16Bytes(bytes);
    return true;
}

bool Utf16ToCodePage(std::uint32_t codePage, std::u16string_view text, std::string& out) {
    out.clear();
    Iconv cd(IconvName(codePage).c_str(), "UTF-16LE");
    if (!cd.ok()) {
        return false;
    }
    const bool cp936 = codePage == kCodePage936;
    // The temporary byte string lives until this call ends, so the view that Convert holds stays
    // valid.
    Convert(cd, ToUtf16Bytes(text), out,
            [cp936](const char* at, std::size_t left, std::string& to) {
                std::string extra =
                    cp936 && left >= 2 ? WindowsOnly936FromWide(Unit(at)) : std::string();
                to += extra.empty() ? "?" : extra;
                // A pair is one character, so it is skipped whole and leaves one question mark
                // instead of two.
                if (IsSurrogatePair(at, left)) {
                    return std::size_t{4};
                }
                return left >= 2 ? std::size_t{2} : left;
            });
    return true;
}

// The result of the conversion is dropped, so a missing iconv converter looks the same as empty
// text.
std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out;
    CodePageToUtf16(kCodePage936, ansi, out);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
    std::string out;
    Utf16ToCodePage(kCodePage936, text, out);
    return out;
}

// UTF-8 is converted by hand: snapshots convert every process name, and iconv_open costs
// more than the whole conversion.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned lead = static_cast<unsigned char>(utf8[i]);
        // The lead's high bits give the length; a continuation byte or an impossible lead gives 0.
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        // The mask keeps the lead's payload: 5 bits for length 2, 4 for length 3 and 3 for length
        // 4.
        uint32_t code = length == 1 ? lead : length == 0 ? 0 : lead & (0x7Fu >> length);
        bool valid = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code each length may carry. C0 80 decodes to 0, below 0x80, and is refused
        // as overlong.
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out += u'?';
            // Moves on by a single byte, so a truncated E2 82 yields two question marks.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDFFF) {
            // Only a high half directly followed by a low half forms a pair; a lone half becomes
            // one question mark.
            const bool paired = code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                                text[i + 1] <= 0xDFFF;
            if (!paired) {
                out += '?';
                continue;
            }
            // The increment also consumes the low half, so the loop doesn't see it again as
            // unpaired.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
        }
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace kyt::host
