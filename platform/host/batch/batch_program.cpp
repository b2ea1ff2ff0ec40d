#include "platform/host/batch/batch_program.h"

#include <utility>

#include "platform/host/batch/batch_text.h"
#include "platform/host/batch/windows_path.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

struct ParseContext {
    const BatchInvocation& invocation;
};

// Declared ahead because ParseIf and ParseCommand call each other: the body of an if is itself a
// command.
BatchCommand ParseCommand(const std::u16string& text, size_t pos, const ParseContext& context);

// The host path is left unasked (outer optional empty), so parsing never needs the host. The
// runner fills it in on first use.
BatchFile MakeFile(const std::u16string& word, const ParseContext& context) {
    return {FullWindowsPath(Unquote(word), context.invocation.currentDirectory), std::nullopt};
}

// The command word ends at a delimiter or a switch, so "del/f" is del.
std::u16string CommandWord(const std::u16string& text, size_t& pos) {
    while (pos < text.size() && IsDelimiter(text[pos])) {
        ++pos;
    }
    size_t start = pos;
    while (pos < text.size() && !IsDelimiter(text[pos]) && text[pos] != u'/') {
        ++pos;
    }
    return text.substr(start, pos - start);
}

// pos stands on the character that ended the command word, and just that one is dropped: "echo
// hi" with two blanks gives " hi", and "echo/hi" gives "hi". Text that is only blanks becomes
// empty, which the runner answers with the echo state.
BatchCommand ParseEcho(const std::u16string& text, size_t pos) {
    BatchCommand command;
    std::u16string rest = pos < text.size() ? text.substr(pos + 1) : std::u16string();
    std::u16string mode = Lower(TrimBlanks(rest));
    if (mode == u"on" || mode == u"off") {
        command.kind = BatchCommandKind::EchoMode;
        command.echoOn = mode == u"on";
    } else {
        command.kind = BatchCommandKind::EchoText;
        command.text = TrimBlanks(rest).empty() ? std::u16string() : rest;
    }
    return command;
}

BatchCommand ParseGoto(const std::u16string& text, size_t pos) {
    BatchCommand command;
    std::u16string label = NextWord(text, pos);
    // One leading colon is dropped, so "goto :eof" and "goto eof" mean the same to FindLabel.
    if (!label.empty() && label[0] == u':') {
        label.erase(0, 1);
    }
    command.kind = label.empty() ? BatchCommandKind::NoGotoLabel : BatchCommandKind::Goto;
    command.text = label;
    return command;
}

// Names and switches may come in any order, and /f holds for every name on the line, even those
// before it. An unknown switch drops the names already collected, so the line deletes nothing.
BatchCommand ParseDelete(const std::u16string& text, size_t pos, const ParseContext& context) {
    BatchCommand command;
    command.kind = BatchCommandKind::Delete;
    for (std::u16string word = NextWord(text, pos); !word.empty(); word = NextWord(text, pos)) {
        // A switch may follow a name without a blank: "x.txt/q".
        size_t slash = word[0] == u'"' ? std::u16string::npos : word.find(u'/', 1);
        if (slash != std::u16string::npos) {
            // Gives the switch back to the next NextWord. For "x.txt/q" the slash is at 5 of 7
            // characters, so pos goes back by 2 and the word is cut to "x.txt". The search starts
            // at index 1 so that "/f/q" is split into "/f" and "/q".
            pos -= word.size() - slash;
            word.resize(slash);
        }
        if (word[0] != u'/') {
            if (!Unquote(word).empty()) {  // "" names nothing, not the current folder
                command.files.push_back(MakeFile(word, context));
            }
            continue;
        }
        std::u16string option = Lower(word.substr(1));
        if (option == u"f") {
            command.force = true;
        } else if (option != u"q") {
            BatchCommand invalid;
            invalid.kind = BatchCommandKind::InvalidSwitch;
            invalid.text = word.substr(1);
            return invalid;
        }
    }
    // Reached by "del /f" as well as by names that were empty quotes.
    if (command.files.empty()) {
        command.kind = BatchCommandKind::MissingName;
    }
    return command;
}

bool ComparisonOf(const std::u16string& word, Comparison& comparison) {
    static const std::pair<const char16_t*, Comparison> kWords[] = {
        {u"equ", Comparison::Equ}, {u"neq", Comparison::Neq}, {u"lss", Comparison::Lss},
        {u"leq", Comparison::Leq}, {u"gtr", Comparison::Gtr}, {u"geq", Comparison::Geq}};
    for (const auto& [name, value] : kWords) {
        if (word == name) {
            comparison = value;
            return true;
        }
    }
    return false;
}

// if [/i] [not] exist NAME COMMAND, or if [/i] [not] LEFT OP RIGHT COMMAND with one of
// the six comparison words; other forms of if are outside this runner and end the batch
// as a syntax error would.
BatchCommand ParseIf(const std::u16string& text, size_t pos, const ParseContext& context) {
    BatchCommand command;
    command.kind = BatchCommandKind::BadSyntax;
    std::u16string word = NextWord(text, pos);
    if (Lower(word) == u"/i") {
        command.ignoreCase = true;
        word = NextWord(text, pos);
    }
    if (Lower(word) == u"not") {
        command.negate = true;
        word = NextWord(text, pos);
    }
    const std::u16string second = NextWord(text, pos);
    BatchCommandKind kind = BatchCommandKind::IfExist;
    if (Lower(word) != u"exist") {
        const std::u16string right = NextWord(text, pos);
        if (!ComparisonOf(Lower(second), command.comparison) || right.empty()) {
            return command;
        }
        kind = BatchCommandKind::IfCompare;
        command.text = word;
        command.value = right;
    } else if (second.empty()) {
        return command;
    }
    auto body = std::make_unique<BatchCommand>(ParseCommand(text, pos, context));
    if (body->kind == BatchCommandKind::Nothing) {
        return command;
    }
    command.kind = kind;
    if (kind == BatchCommandKind::IfExist) {
        command.condition = MakeFile(second, context);
    }
    command.body = std::move(body);
    return command;
}

// set NAME=TEXT (the rest of the line), set NAME, or set /a NAME=N, NAME+=N, NAME-=N.
BatchCommand ParseSet(const std::u16string& text, size_t pos) {
    BatchCommand command;
    command.kind = BatchCommandKind::Set;
    std::u16string rest = pos < text.size() ? text.substr(pos + 1) : std::u16string();
    size_t at = 0;
    const bool numeric = Lower(NextWord(rest, at)) == u"/a";
    if (numeric) {
        rest = rest.substr(at);
    }
    const size_t equals = rest.find(u'=');
    size_t nameEnd = equals;
    if (!numeric) {
        command.setForm = equals == std::u16string::npos ? SetForm::Show : SetForm::Text;
    } else if (equals != std::u16string::npos && equals > 0 &&
               (rest[equals - 1] == u'+' || rest[equals - 1] == u'-')) {
        command.setForm = rest[equals - 1] == u'+' ? SetForm::Add : SetForm::Subtract;
        nameEnd = equals - 1;
    } else {
        command.setForm = SetForm::Assign;
    }
    command.text = Lower(TrimBlanks(rest.substr(0, nameEnd)));
    if (equals != std::u16string::npos) {
        command.value = numeric ? TrimBlanks(rest.substr(equals + 1)) : rest.substr(equals + 1);
    }
    if (command.text.empty() || (numeric && equals == std::u16string::npos)) {
        command.kind = BatchCommandKind::MissingName;
    }
    return command;
}

// ping [-n COUNT] [other options with their values] HOST: COUNT echoes a second apart.
BatchCommand ParsePing(const std::u16string& text, size_t pos) {
    BatchCommand command;
    command.kind = BatchCommandKind::NoHost;
    std::uint32_t count = 4;
    for (std::u16string word = NextWord(text, pos); !word.empty(); word = NextWord(text, pos)) {
        if (word[0] != u'-' && word[0] != u'/') {
            command.kind = BatchCommandKind::Ping;
            command.text = word;
            continue;
        }
        const std::u16string option = Lower(word.substr(1));
        const std::u16string value = option == u"t" || option == u"a" ? u"" : NextWord(text, pos);
        long number = 0;
        if (option == u"n" && ParseNumber(value, number) && number > 0) {
            count = static_cast<std::uint32_t>(number);
        }
    }
    command.pauseMs = count > 1 ? (count - 1) * 1000u : 0u;
    return command;
}

BatchCommand ParseCommand(const std::u16string& text, size_t pos, const ParseContext& context) {
    size_t wordStart = pos;
    std::u16string word = CommandWord(text, pos);
    std::u16string name = Lower(word);
    if (word.empty()) {
        return {};
    }
    BatchCommand command;
    if (name == u"echo") {
        command = ParseEcho(text, pos);
    } else if (name == u"goto") {
        command = ParseGoto(text, pos);
    } else if (name == u"if") {
        command = ParseIf(text, pos, context);
    } else if (name == u"del" || name == u"erase") {
        command = ParseDelete(text, pos, context);
    } else if (name == u"rem") {
        command.kind = BatchCommandKind::Remark;
    } else if (name == u"set") {
        command = ParseSet(text, pos);
    } else if (name == u"ping") {
        command = ParsePing(text, pos);
    } else {
        command.kind = BatchCommandKind::NotRecognized;
        command.text = NextWord(text, wordStart);  // cmd names the whole first word
    }
    return command;
}

// ">nul", "1>nul", "2>nul" or "> nul" outside quotation marks: removed from the line;
// true when there was one. Other targets are not this runner's.
bool TakeNulRedirection(std::u16string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        }
        if (quoted || line[i] != u'>') {
            continue;
        }
        size_t after = i + 1;
        const std::u16string target = NextWord(line, after);
        if (Lower(target) != u"nul") {
            continue;
        }
        const size_t start = i > 0 && (line[i - 1] == u'1' || line[i - 1] == u'2') ? i - 1 : i;
        line.erase(start, after - start);
        return true;
    }
    return false;
}

BatchCommand ParseExpanded(std::u16string line, const ParseContext& context) {
    size_t pos = 0;
    bool quiet = false;
    while (pos < line.size() && (IsDelimiter(line[pos]) || line[pos] == u'@')) {
        quiet = quiet || line[pos] == u'@';
        ++pos;
    }
    const bool silent = TakeNulRedirection(line);
    BatchCommand command = ParseCommand(line, pos, context);
    command.quiet = quiet;
    command.silent = silent;
    command.shown = TrimBlanks(line.substr(pos));
    return command;
}

BatchCommand ParseLine(const std::string& ansi, const ParseContext& context,
                       const std::u16string& arg0) {
    const std::u16string raw = AnsiToUtf16(ansi);
    size_t pos = raw.find_first_not_of(u" \t,;=@");
    BatchCommand command;
    if (pos != std::u16string::npos && raw[pos] == u':') {
        command.kind = BatchCommandKind::Label;
        size_t labelPos = pos + 1;
        command.text = Lower(NextWord(raw, labelPos));
        return command;
    }
    bool named = false;
    const std::u16string line = ExpandPercents(raw, arg0, nullptr, &named);
    if (named) {
        command.kind = BatchCommandKind::Reparsed;
        command.text = raw;
        return command;
    }
    return ParseExpanded(line, context);
}

// cmd looks for a label after the goto first and then from the top of the file.
long FindLabel(const BatchProgram& program, size_t from, const std::u16string& label) {
    std::u16string wanted = Lower(label);
    if (wanted == u"eof") {
        return kGotoEnd;
    }
    size_t count = program.lines.size();
    for (size_t step = 1; step <= count; ++step) {
        // Starts on the line after the goto and wraps round. With 5 lines and a goto on index 3
        // the order is 4, 0, 1, 2, 3.
        size_t index = (from + step) % count;
        const BatchCommand& line = program.lines[index];
        if (line.kind == BatchCommandKind::Label && line.text == wanted) {
            return static_cast<long>(index);
        }
    }
    return kGotoMissing;
}

void ResolveGotosOf(const BatchProgram& program, size_t index, BatchCommand& line) {
    for (BatchCommand* command = &line; command != nullptr; command = command->body.get()) {
        if (command->kind == BatchCommandKind::Goto) {
            command->target = FindLabel(program, index, command->text);
        }
    }
}

void ResolveGotos(BatchProgram& program) {
    for (size_t i = 0; i < program.lines.size(); ++i) {
        ResolveGotosOf(program, i, program.lines[i]);
    }
}

}  // namespace

std::u16string Arg0Of(const BatchInvocation& invocation) {
    return invocation.invokedAs.value_or(u"\"" + invocation.batchPath + u"\"");
}

BatchProgram ParseBatch(std::string_view scriptAnsi, const BatchInvocation& invocation) {
    ParseContext context{invocation};
    const std::u16string arg0 = Arg0Of(invocation);
    BatchProgram program;
    for (const std::string& line : SplitLines(scriptAnsi)) {
        program.lines.push_back(ParseLine(line, context, arg0));
    }
    ResolveGotos(program);
    return program;
}

BatchCommand ParseExpandedLine(const BatchProgram& program, size_t index,
                               const std::u16string& expanded, const BatchInvocation& invocation) {
    BatchCommand command = ParseExpanded(expanded, ParseContext{invocation});
    ResolveGotosOf(program, index, command);
    return command;
}

}  // namespace kyt::host
