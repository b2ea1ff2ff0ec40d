// A batch file parsed once into commands, so that a loop of goto runs without reading or
// converting text again. The commands are the ones the uninstaller's batch uses:
// "@", "echo", labels, "goto", "if [not] exist", "del"/"erase" with /f and /q, "rem".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::host {

struct BatchFile {
    std::u16string windowsPath;  // full Windows path
    // Host path of windowsPath once asked; the outer optional says whether it was asked.
    std::optional<std::optional<std::string>> hostPath;
};

enum class BatchCommandKind {
    Nothing,
    Label,
    Remark,
    EchoMode,  // echo on / echo off
    EchoText,  // echo TEXT, or "echo" alone: the state
    Goto,
    IfExist,
    Delete,
    NotRecognized,
    BadSyntax,    // the batch ends here, as cmd ends it
    MissingName,  // del without a name: the message, then the next line
    InvalidSwitch,
    NoGotoLabel,
};

inline constexpr long kGotoEnd = -1;      // goto :eof
inline constexpr long kGotoMissing = -2;  // no such label: the batch ends

struct BatchCommand {
    BatchCommandKind kind = BatchCommandKind::Nothing;
    bool quiet = false;    // '@' in front: never echoed
    std::u16string shown;  // the line as echo shows it
    std::u16string text;   // label, goto target, echo text, unknown word or bad switch
    bool echoOn = false;   // EchoMode
    bool force = false;    // del /f
    std::vector<BatchFile> files;
    bool negate = false;  // if not exist
    BatchFile condition;
    std::unique_ptr<BatchCommand> body;
    long target = kGotoMissing;  // Goto: index of the label line
};

struct BatchProgram {
    std::vector<BatchCommand> lines;
};

struct BatchInvocation {
    std::u16string batchPath;                 // full Windows path of the batch file
    std::u16string currentDirectory;          // Windows folder relative names are taken in
    std::optional<std::u16string> invokedAs;  // what %0 stands for; default: quoted path
};

// scriptAnsi: the file's bytes in code page 936, lines ending in CR LF or LF.
BatchProgram ParseBatch(std::string_view scriptAnsi, const BatchInvocation& invocation);

}  // namespace kyt::host
