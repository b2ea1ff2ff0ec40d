/*
 * Keeps one caller pointer per thread; each ScopedCaller saves the pointer it replaces and
 * restores it when destroyed, so scopes nest.
 */
#include "driver/host/caller.h"

namespace kyt::hostdrv {
namespace {

thread_local const Caller* current = nullptr;

}  // namespace

const Caller* CurrentCaller() {
    return current;
}

ScopedCaller::ScopedCaller(const Caller* caller) : previous_(current) {
    current = caller;
}

ScopedCaller::~ScopedCaller() {
    current = previous_;
}

}  // namespace kyt::hostdrv
