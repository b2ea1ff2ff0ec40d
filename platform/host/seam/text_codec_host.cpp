// Host text codec: the host machine's one converter (process/text_codec.h), iconv with
// the Windows code page names glibc knows and Windows' own parts of 936.
#include "platform/host/machine/machine.h"
#include "platform/host/text/text_codec.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

class HostTextCodec final : public TextCodec {
  public:
    std::uint32_t AnsiCodePage() override {
        return host::CurrentMachine()->Settings().ansiCodePage;
    }

    bool FromWide(std::uint32_t codePage, std::u16string_view text, std::string& out) override {
        if (codePage == kCodePageUtf8) {
            out = Utf16ToUtf8(text);  // U+FFFD for unpaired surrogates, as Windows
            return true;
        }
        return kyt::host::Utf16ToCodePage(codePage, text, out);
    }

    bool ToWide(std::uint32_t codePage, std::string_view text, std::u16string& out) override {
        if (codePage == kCodePageUtf8) {
            out = Utf8ToUtf16(text);
            return true;
        }
        return kyt::host::CodePageToUtf16(codePage, text, out);
    }
};

}  // namespace

template <>
TextCodec& DefaultArea<TextCodec>() {
    static HostTextCodec codec;
    return codec;
}

}  // namespace kyt::os
