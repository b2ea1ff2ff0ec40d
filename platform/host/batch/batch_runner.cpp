#include "platform/host/batch/batch_runner.h"

#include <cstdio>
#include <memory>

#include "platform/host/batch/batch_text.h"
#include "platform/host/batch/cmd_messages.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

// cmd's longest line after expansion; it refuses a longer one.
constexpr size_t kMaxLine = 8191;

// A default Flow means go on to the next line. target counts only with Jump, and end only with
// Stop.
struct Flow {
    enum Kind { Next, Jump, Stop } kind = Next;
    long target = 0;
    BatchEnd end = BatchEnd::Completed;
};

Flow Stop(BatchEnd end) {
    return {Flow::Stop, 0, end};
}

class Runner {
  public:
    Runner(BatchProgram& program, const BatchInvocation& invocation, const BatchHost& host)
        : program_(program), invocation_(invocation), host_(host) {
        self_.windowsPath = invocation.batchPath;
        arg0_ = Arg0Of(invocation);
        const std::optional<std::string>& path = HostPath(self_);
        watchSelf_ = path && host_.exists(*path);
    }

    BatchEnd Run() {
        size_t index = 0;
        while (index < program_.lines.size()) {
            if (host_.cancelled && host_.cancelled()) {
                return BatchEnd::Cancelled;
            }
            BatchCommand& stored = program_.lines[index];
            BatchCommand reparsed;
            if (stored.kind == BatchCommandKind::Reparsed) {
                const std::u16string expanded = ExpandPercents(stored.text, arg0_, &variables_);
                if (expanded.size() > kMaxLine) {
                    Print(u"The input line is too long.\r\n");
                    return BatchEnd::SyntaxError;
                }
                reparsed = ParseExpandedLine(program_, index, expanded, invocation_);
            }
            BatchCommand& line = stored.kind == BatchCommandKind::Reparsed ? reparsed : stored;
            silent_ = line.silent;
            Echo(line);
            Flow flow = Execute(line);
            if (flow.kind == Flow::Stop) {
                return flow.end;
            }
            index = flow.kind == Flow::Jump ? static_cast<size_t>(flow.target) : index + 1;
        }
        return BatchEnd::Completed;
    }

  private:
    void Print(std::u16string_view text) const {
        if (host_.output && !silent_) {
            host_.output(text);
        }
    }

    // Resolved once: the loop of the uninstaller's batch asks the same two paths again
    // and again.
    const std::optional<std::string>& HostPath(BatchFile& file) const {
        // A path that could not be resolved is remembered too, as an empty inner optional, and is
        // not asked for again.
        if (!file.hostPath) {
            file.hostPath = host_.resolve(file.windowsPath);
        }
        return *file.hostPath;
    }

    bool Exists(BatchFile& file) const {
        const std::optional<std::string>& path = HostPath(file);
        // Only the path is cached. Existence is asked anew each time, since a loop may be waiting
        // for a file to vanish.
        return path && host_.exists(*path);
    }

    // Called once per line from Run, so an if is shown whole and its body is not echoed again when
    // it executes.
    void Echo(const BatchCommand& line) const {
        if (echoOn_ && !line.quiet && line.kind != BatchCommandKind::Label &&
            line.kind != BatchCommandKind::Nothing) {
            Print(u"\r\n" + invocation_.currentDirectory + u">" + line.shown + u"\r\n");
        }
    }

    Flow Execute(BatchCommand& command) {
        switch (command.kind) {
            case BatchCommandKind::EchoMode:
                echoOn_ = command.echoOn;
                return {};
            case BatchCommandKind::EchoText:
                Print(command.text.empty() ? (echoOn_ ? u"ECHO is on.\r\n" : u"ECHO is off.\r\n")
                                           : command.text + u"\r\n");
                return {};
            case BatchCommandKind::Goto:
                return Goto(command);
            case BatchCommandKind::IfExist:
                return Exists(command.condition) != command.negate ? Execute(*command.body)
                                                                   : Flow{};
            case BatchCommandKind::IfCompare:
                return Holds(command) != command.negate ? Execute(*command.body) : Flow{};
            case BatchCommandKind::Set:
                Set(command);
                return {};
            case BatchCommandKind::Ping:
                if (host_.pause) {
                    host_.pause(command.pauseMs);
                }
                return {};
            case BatchCommandKind::NoHost:
                Print(u"IP address must be specified.\r\n");
                return {};
            case BatchCommandKind::Delete:
                return Delete(command);
            case BatchCommandKind::NotRecognized:
                Print(NotRecognizedMessage(command.text));
                return {};
            case BatchCommandKind::BadSyntax:
                Print(kSyntaxIncorrect);
                return Stop(BatchEnd::SyntaxError);
            case BatchCommandKind::MissingName:
                Print(kSyntaxIncorrect);
                return {};
            case BatchCommandKind::InvalidSwitch:
                Print(InvalidSwitchMessage(command.text));
                return {};
            case BatchCommandKind::NoGotoLabel:
                Print(kNoLabelForGoto);
                return Stop(BatchEnd::LabelMissing);
            default:
                return {};
        }
    }

    // Numbers compare as numbers, anything else as text (/i: ignoring ASCII case).
    static bool Holds(const BatchCommand& command) {
        long left = 0;
        long right = 0;
        int order = 0;
        if (ParseNumber(command.text, left) && ParseNumber(command.value, right)) {
            order = left < right ? -1 : left > right ? 1 : 0;
        } else {
            const std::u16string a = command.ignoreCase ? Lower(command.text) : command.text;
            const std::u16string b = command.ignoreCase ? Lower(command.value) : command.value;
            order = a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
        }
        switch (command.comparison) {
            case Comparison::Equ:
                return order == 0;
            case Comparison::Neq:
                return order != 0;
            case Comparison::Lss:
                return order < 0;
            case Comparison::Leq:
                return order <= 0;
            case Comparison::Gtr:
                return order > 0;
            case Comparison::Geq:
                return order >= 0;
        }
        return false;
    }

    void Set(const BatchCommand& command) {
        switch (command.setForm) {
            case SetForm::Show:
                ShowVariables(command.text);
                return;
            case SetForm::Text:
                if (command.value.empty()) {
                    variables_.erase(command.text);  // "set NAME=" removes it
                } else {
                    variables_[command.text] = command.value;
                }
                return;
            default:
                break;
        }
        // An unset variable counts as 0; anything else that is no number is refused.
        long operand = 0;
        long current = 0;
        const auto found = variables_.find(command.text);
        if (!ParseNumber(command.value, operand) ||
            (found != variables_.end() && !ParseNumber(found->second, current))) {
            Print(u"Missing operand.\r\n");
            return;
        }
        const long result = command.setForm == SetForm::Add        ? current + operand
                            : command.setForm == SetForm::Subtract ? current - operand
                                                                   : operand;
        variables_[command.text] = Utf8ToUtf16(std::to_string(result));
    }

    void ShowVariables(const std::u16string& prefix) const {
        bool any = false;
        for (const auto& [name, value] : variables_) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                Print(name + u"=" + value + u"\r\n");
                any = true;
            }
        }
        if (!any) {
            Print(u"Environment variable " + prefix + u" not defined\r\n");
        }
    }

    Flow Goto(const BatchCommand& command) const {
        if (command.target == kGotoEnd) {
            return Stop(BatchEnd::Completed);
        }
        if (command.target == kGotoMissing) {
            Print(LabelNotFoundMessage(command.text));
            return Stop(BatchEnd::LabelMissing);
        }
        return {Flow::Jump, command.target, BatchEnd::Completed};
    }

    // A name that fails prints its message and the remaining names are still tried. Failures never
    // stop the batch; only the loss of the batch file itself does.
    Flow Delete(BatchCommand& command) {
        for (BatchFile& file : command.files) {
            const std::optional<std::string>& path = HostPath(file);
            // A path with no host counterpart is treated as error 3, path not found, without
            // calling remove.
            uint32_t error = path ? host_.remove(*path, command.force) : 3;
            if (error == 2) {
                Print(CouldNotFindMessage(file.windowsPath));
            } else if (error == 3) {
                Print(SystemMessage(3));
            } else if (error != 0) {
                Print(DeleteFailedMessage(file.windowsPath, error));
            }
        }
        // cmd reads the batch file again for the next line; once it is gone it stops.
        if (watchSelf_ && !Exists(self_)) {
            Print(kBatchFileNotFound);
            return Stop(BatchEnd::BatchFileGone);
        }
        return {};
    }

    BatchProgram& program_;
    const BatchInvocation& invocation_;
    const BatchHost& host_;
    BatchFile self_;
    bool watchSelf_ = false;
    bool echoOn_ = true;
    bool silent_ = false;  // the running line's output goes to nul
    std::u16string arg0_;
    BatchVariables variables_;
};

}  // namespace

BatchEnd RunBatchProgram(BatchProgram& program, const BatchInvocation& invocation,
                         const BatchHost& host) {
    return Runner(program, invocation, host).Run();
}

BatchEnd RunBatchScript(std::string_view scriptAnsi, const BatchInvocation& invocation,
                        const BatchHost& host) {
    BatchProgram program = ParseBatch(scriptAnsi, invocation);
    return RunBatchProgram(program, invocation, host);
}

BatchEnd RunBatchFile(const BatchInvocation& invocation, const BatchHost& host) {
    std::optional<std::string> path = host.resolve(invocation.batchPath);
    if (!path) {
        return BatchEnd::CannotRead;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path->c_str(), "rb"), std::fclose);
    if (!file) {
        return BatchEnd::CannotRead;
    }
    // The whole script is read before its first line runs, so deleting the file cannot change the
    // lines. Its absence is noticed only by the check in Delete.
    std::string script;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        script.append(buffer, got);
    }
    return RunBatchScript(script, invocation, host);
}

}  // namespace kyt::host
