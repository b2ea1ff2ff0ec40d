// kytkernel: runs the shipped driver files under the emulated kernel.
//
//   kytkernel scenario DRIVER.sys [FILE]
//       runs a scenario file (stdin without FILE) in the format of kyttool
//       scenario through DRIVER.sys and prints exactly what kyttool prints for
//       it: results on stdout, the driver's debugger output as "trace:" lines on
//       stderr. The driver is loaded (DriverEntry), the service connects to its
//       port, and at the end it is unloaded with the service still connected.
//
// Exit status: 0 when the scenario ran; 1 when the driver faulted, broke a rule
// of the kernel model or left something behind at unload (the message names the
// driver's address and the nearest name there); 2 for bad input (usage, a file
// that cannot be read).
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/kernelrun/scenario/emulated_machine.h"
#include "tools/scenario/scenario_runner.h"

namespace {

constexpr char kUsage[] = "usage: kytkernel scenario DRIVER.sys [FILE]\n";

bool Readable(const std::string& path, std::string* why) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
        *why = "it is a folder";
        return false;
    }
    errno = 0;
    std::ifstream probe(std::filesystem::u8path(path), std::ios::binary);
    if (!probe) {
        *why = errno != 0 ? std::strerror(errno) : "unreadable";
        return false;
    }
    return true;
}

int RunScenario(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    for (const std::string& path : args) {
        std::string why;
        if (!Readable(path, &why)) {
            std::cerr << "kytkernel: cannot open '" << path << "': " << why << "\n";
            return 2;
        }
    }
    kyt::kernelrun::EmulatedMachine machine(args[0], std::cerr);
    if (args.size() == 1) {
        return kyt::tool::scenario::RunLines(std::cin, std::filesystem::current_path(), std::cout,
                                             std::cerr, machine, "kytkernel");
    }
    const std::filesystem::path file = std::filesystem::u8path(args[1]);
    std::ifstream in(file, std::ios::binary);
    return kyt::tool::scenario::RunLines(in, file.parent_path(), std::cout, std::cerr, machine,
                                         "kytkernel");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "scenario") {
        if (!args.empty())
            std::cerr << "kytkernel: unknown command '" << args[0] << "'\n";
        std::cerr << kUsage;
        return 2;
    }
    return RunScenario(std::vector<std::string>(args.begin() + 1, args.end()));
}
