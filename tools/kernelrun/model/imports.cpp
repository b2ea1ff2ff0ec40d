/*
 * Gathers the import routines of all areas into one table, built on first use, and finds entries
 * in it by name.
 */
#include "tools/kernelrun/model/imports.h"

namespace kyt::kernelrun {

const std::vector<ImportSpec>& AllImports() {
    // Built once and then left unchanged, so pointers returned by FindImport stay valid.
    static const std::vector<ImportSpec> all = [] {
        std::vector<ImportSpec> list;
        AddPoolImports(list);
        AddResourceImports(list);
        AddProcessImports(list);
        AddTokenImports(list);
        AddStringImports(list);
        AddClockImports(list);
        AddRuntimeImports(list);
        AddExceptionImports(list);
        AddFilterImports(list);
        AddNameImports(list);
        AddFileImports(list);
        AddPortImports(list);
        AddCallbackImports(list);
        return list;
    }();
    return all;
}

// Matches case exactly and takes the first hit, so the order of the Add calls decides which of two
// specs with the same name is returned.
const ImportSpec* FindImport(const std::string& name) {
    for (const ImportSpec& spec : AllImports()) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

}  // namespace kyt::kernelrun
