// Plain aligned columns: every column but the last padded to its widest cell, two blanks
// between columns. Widths count UTF-8 characters (a CJK character counts as two).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kyt::kythost {

class TextTable {
  public:
    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void Print(std::ostream& out) const;

  private:
    std::vector<std::vector<std::string>> rows_;
};

// The columns a UTF-8 text takes on a terminal.
std::size_t DisplayWidth(const std::string& text);

}  // namespace kyt::kythost
