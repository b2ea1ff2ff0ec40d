// Where the console finds what it administers: config.db in the folder of its own program
// file, and the service's "Log" folder beside it. Every change is read, changed and written
// back at once (never from a copy kept since the window opened), so a change made meanwhile
// by the service's installer or kyttool is not undone.
#pragma once

#include <functional>
#include <string>

#include "admin/config_store.h"
#include "common/config/config_document.h"

namespace kyt::console {

class ConsoleFiles {
  public:
    explicit ConsoleFiles(std::u16string configPath);

    const std::u16string& ConfigPath() const { return configPath_; }
    // The folder of config.db, ending with a backslash.
    const std::u16string& Folder() const { return folder_; }
    // Folder + "Log\".
    std::u16string LogFolder() const;

    admin::StoreError Load(ConfigDocument& document) const;
    admin::StoreError Save(const ConfigDocument& document) const;
    // Loads config.db, lets `change` change it and writes it back. `change` returns the
    // reason it refuses (then nothing is written), empty to go on. The reason, or the
    // load's or save's failure, is returned; empty when the new file is in place.
    std::u16string Change(const std::function<std::u16string(ConfigDocument&)>& change) const;

  private:
    std::u16string configPath_;
    std::u16string folder_;
};

// What a failed load or save says to the administrator (empty for None).
std::u16string StoreErrorText(admin::StoreError error);

}  // namespace kyt::console
