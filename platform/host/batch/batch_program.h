// A batch file parsed once into commands, so that a loop of goto runs without reading or
// converting text again; only a line that refers to a variable is parsed again each time
// it runs, after its expansion. The commands are the ones the uninstaller's batch uses:
// "@", "echo", labels, "goto", "if [not] exist", "if [/i] [not] A equ|neq|lss|leq|gtr|geq B",
// "del"/"erase" with /f and /q, "rem", "set NAME=TEXT", "set /a NAME=N" (also += and -=),
// "ping -n N HOST" (which only waits: N - 1 seconds, its echoes a second apart), and
// output sent to nul (">nul", "1>nul", "2>nul").
#pragma once

#include <cstdint>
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
    IfCompare,
    Delete,
    Set,
    Ping,
    Reparsed,  // refers to a variable: `text` is the raw line, parsed when it runs
    NotRecognized,
    BadSyntax,    // the batch ends here, as cmd ends it
    MissingName,  // del without a name: the message, then the next line
    InvalidSwitch,
    NoGotoLabel,
    NoHost,  // ping without a host
};

// set NAME (shows it), set NAME=TEXT, set /a NAME=N, NAME+=N, NAME-=N.
enum class SetForm { Show, Text, Assign, Add, Subtract };
enum class Comparison { Equ, Neq, Lss, Leq, Gtr, Geq };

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
    bool negate = false;      // if not ...
    bool ignoreCase = false;  // if /i
    BatchFile condition;
    std::u16string value;  // set: the value; if: the right side (`text` the left)
    SetForm setForm = SetForm::Show;
    Comparison comparison = Comparison::Equ;
    std::uint32_t pauseMs = 0;  // ping
    bool silent = false;        // its output goes to nul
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

// What %0 stands for.
std::u16string Arg0Of(const BatchInvocation& invocation);
// A Reparsed line of `program` at `index`, after its expansion: its command, gotos
// resolved from that line.
BatchCommand ParseExpandedLine(const BatchProgram& program, size_t index,
                               const std::u16string& expanded, const BatchInvocation& invocation);

}  // namespace kyt::host
