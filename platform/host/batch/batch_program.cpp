/*
 * Turns the text of a batch file into one command per line, keeping blank lines and labels so that
 * an index into the list is also a line position. Each line has its percents expanded first, then
 * is recognised as a label or handed to the parser for its command word. Errors in a line do not
 * stop parsing: they become commands of their own kind, which the runner reports only if it
 * reaches them. Goto targets are looked up in a last pass, because a label may come after its
 * goto.
 */
#include "platform/host/batch/batch_program.h"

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

// if [/i] [not] exist NAME COMMAND; other forms of if are outside this runner and end the
// batch as a syntax error would.
BatchCommand ParseIf(const std::u16string& text, size_t pos, const ParseContext& context) {
    BatchCommand command;
    // Assumed wrong until the whole form has been read, so each early return below reports a
    // syntax error.
    command.kind = BatchCommandKind::BadSyntax;
    std::u16string word = Lower(NextWord(text, pos));
    if (word == u"/i") {
        word = Lower(NextWord(text, pos));
    }
    if (word == u"not") {
        command.negate = true;
        word = Lower(NextWord(text, pos));
    }
    std::u16string name = NextWord(text, pos);
    if (word != u"exist" || name.empty()) {
        return command;
    }
    // The body is whatever follows the name and may be another if, as in "if exist a if not exist
    // b del c".
    auto body = std::make_unique<BatchCommand>(ParseCommand(text, pos, context));
    if (body->kind == BatchCommandKind::Nothing) {
        return command;
    }
    command.kind = BatchCommandKind::IfExist;
    command.condition = MakeFile(name, context);
    command.body = std::move(body);
    return command;
}

BatchCommand ParseCommand(const std::u16string& text, size_t pos, const ParseContext& context) {
    // Kept because CommandWord moves pos and stops at a slash: for "foo/x" the word is "foo", but
    // the message needs "foo/x".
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
    } else {
        command.kind = BatchCommandKind::NotRecognized;
        command.text = NextWord(text, wordStart);  // cmd names the whole first word
    }
    return command;
}

BatchCommand ParseLine(const std::string& ansi, const ParseContext& context,
                       const std::u16string& arg0) {
    // Expansion comes before the line is split, so the text put in for %0 is cut into words like
    // typed text.
    std::u16string line = ExpandPercents(AnsiToUtf16(ansi), arg0);
    size_t pos = 0;
    bool quiet = false;
    while (pos < line.size() && (IsDelimiter(line[pos]) || line[pos] == u'@')) {
        quiet = quiet || line[pos] == u'@';
        ++pos;
    }
    BatchCommand command;
    if (pos < line.size() && line[pos] == u':') {
        command.kind = BatchCommandKind::Label;
        size_t labelPos = pos + 1;
        // Only the first word counts as the label, and it is stored in lower case because
        // FindLabel compares with a lowered name.
        command.text = Lower(NextWord(line, labelPos));
        return command;
    }
    command = ParseCommand(line, pos, context);
    command.quiet = quiet;
    command.shown = TrimBlanks(line.substr(pos));
    return command;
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

void ResolveGotos(BatchProgram& program) {
    for (size_t i = 0; i < program.lines.size(); ++i) {
        // A goto may sit inside nested ifs, so the chain of bodies is followed. The search still
        // starts from the outer line, as bodies have no index of their own.
        for (BatchCommand* command = &program.lines[i]; command != nullptr;
             command = command->body.get()) {
            if (command->kind == BatchCommandKind::Goto) {
                command->target = FindLabel(program, i, command->text);
            }
        }
    }
}

}  // namespace

BatchProgram ParseBatch(std::string_view scriptAnsi, const BatchInvocation& invocation) {
    ParseContext context{invocation};
    std::u16string arg0 = invocation.invokedAs.value_or(u"\"" + invocation.batchPath + u"\"");
    BatchProgram program;
    for (const std::string& line : SplitLines(scriptAnsi)) {
        program.lines.push_back(ParseLine(line, context, arg0));
    }
    ResolveGotos(program);
    return program;
}

}  // namespace kyt::host
