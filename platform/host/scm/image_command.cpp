/*
 * Turns the text of an image path into programs to try and arguments to pass, by string work
 * alone: nothing here looks at the disk. Variables and driver prefixes are expanded first, the
 * result is cut into candidates, and the rest of the chosen candidate is then split into
 * arguments. The functions share no state.
 */
#include "platform/host/scm/image_command.h"

#include "platform/host/registry/upcase.h"

namespace kyt::hostscm {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           hostreg::NamesEqual(text.substr(0, prefix.size()), prefix);
}

// An unknown name costs only its opening percent sign, which is copied, and the scan goes on at
// the next character. So the closing sign can open another variable: "%foo%windir%" becomes "%foo"
// followed by the Windows folder.
std::u16string ExpandVariables(std::u16string_view text, std::u16string_view windowsFolder) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
        if (end != std::u16string_view::npos) {
            std::u16string_view name = text.substr(i + 1, end - i - 1);
            if (hostreg::NamesEqual(name, u"SystemRoot") || hostreg::NamesEqual(name, u"windir")) {
                out += windowsFolder;
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool HasDrive(std::u16string_view path) {
    return path.size() >= 2 && path[1] == u':';
}

bool LastComponentHasExtension(std::u16string_view path) {
    std::size_t slash = path.find_last_of(u"\\/");
    std::size_t dot = path.find_last_of(u'.');
    // A dot in a folder name does not count: "C:\a.b\run" has no extension and also gets a ".exe"
    // candidate.
    return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

void AddCandidate(std::vector<ProgramCandidate>& out, std::u16string_view program,
                  std::u16string_view rest) {
    out.push_back({std::u16string(program), std::u16string(rest)});
    if (!LastComponentHasExtension(program)) {
        out.push_back({std::u16string(program) + u".exe", std::u16string(rest)});
    }
}

}  // namespace

std::u16string ExpandImagePath(std::u16string_view imagePath, std::u16string_view windowsFolder,
                               bool driver) {
    std::u16string path = ExpandVariables(imagePath, windowsFolder);
    if (!driver) {
        return path;
    }
    std::u16string_view view = path;
    if (StartsWithNoCase(view, u"\\??\\")) {
        return std::u16string(view.substr(4));
    }
    if (StartsWithNoCase(view, u"\\SystemRoot\\")) {
        // The prefix has 12 characters but 11 are cut, so its last backslash stays and separates
        // the folder from the remainder.
        return std::u16string(windowsFolder) + std::u16string(view.substr(11));
    }
    if (!HasDrive(view) && !view.empty() && view[0] != u'\\') {
        return std::u16string(windowsFolder) + u"\\" + path;
    }
    return path;
}

std::vector<ProgramCandidate> ProgramCandidates(std::u16string_view commandLine) {
    std::vector<ProgramCandidate> out;
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) {
        ++start;
    }
    std::u16string_view line = commandLine.substr(start);
    if (!line.empty() && line[0] == u'"') {
        std::size_t close = line.find(u'"', 1);
        // Without a closing quote the whole remainder is the program and no argument text is left.
        std::size_t end = close == std::u16string_view::npos ? line.size() : close;
        std::u16string_view rest =
            close == std::u16string_view::npos ? u"" : line.substr(close + 1);
        AddCandidate(out, line.substr(1, end - 1), rest);
        return out;
    }
    std::size_t end = line.size();
    while (end > 0 && IsBlank(line[end - 1])) {
        --end;
    }
    // For `C:\My App\run -x` the programs are the whole line, `C:\My App\run` and `C:\My`, each
    // followed by its ".exe" form; their rests are empty, ` -x` and ` App\run -x`.
    while (end > 0) {
        AddCandidate(out, line.substr(0, end), line.substr(end));
        std::size_t blank = line.find_last_of(u" \t", end - 1);
        if (blank == std::u16string_view::npos) {
            break;
        }
        // Steps over the whole run of blanks, so that no program ends in a blank and the run stays
        // at the front of the rest.
        while (blank > 0 && IsBlank(line[blank - 1])) {
            --blank;
        }
        end = blank;
    }
    return out;
}

std::vector<std::u16string> SplitArguments(std::u16string_view text) {
    std::vector<std::u16string> out;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            return out;
        }
        std::u16string arg;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            // Backslashes are counted before anything is written, because their meaning depends on
            // whether a quote follows. In `a\\"b c"` the two become one, the quote opens a group,
            // and the argument is `a\b c`.
            std::size_t slashes = 0;
            while (i < text.size() && text[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < text.size() && text[i] == u'"') {
                arg.append(slashes / 2, u'\\');
                if (slashes % 2 == 1) {
                    arg += u'"';
                } else if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                    arg += u'"';
                    // Skips the first quote of the pair; the step below skips the second, and the
                    // group stays open.
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, u'\\');
                // After backslashes the next character may be a blank outside quotes; it is left
                // for the outer loop, which ends the argument there.
                if (i < text.size() && (quoted || !IsBlank(text[i]))) {
                    arg += text[i++];
                }
            }
        }
        // Reached for `""` as well, so an empty quoted argument is kept.
        out.push_back(std::move(arg));
    }
}

}  // namespace kyt::hostscm
