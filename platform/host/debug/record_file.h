// Reading one of the host machine's record files (debug.log, eventlog.log): every line a
// record, appended whole in one write.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

// Every line that `parse(line, record)` accepts, in order. A last line without its line
// end is a record still being written, and not read yet.
template <class Record, class Parse>
std::vector<Record> ReadRecordFile(const std::string& path, Parse parse) {
    std::vector<Record> records;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    Record record;
    while (std::getline(in, line)) {
        if (!in.eof() && parse(std::string_view(line), record)) {
            records.push_back(record);
        }
    }
    return records;
}

}  // namespace kyt::os::host
