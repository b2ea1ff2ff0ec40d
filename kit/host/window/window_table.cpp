/*
 * Holds one process-wide map from window id to the queue of its owning thread, behind a mutex that
 * guards every access. A lookup returns its own shared_ptr, so a queue found just before another
 * thread removes the id stays alive while the caller uses it.
 */
#include "kit/host/window/window_table.h"

#include <map>
#include <mutex>

namespace kyt::kit::host {
namespace {

struct Table {
    std::mutex lock;
    std::map<kit::WindowId, std::shared_ptr<MessageQueue>> queues;
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: windows may outlive static order
    return *table;
}

}  // namespace

void AddWindowQueue(kit::WindowId id, std::shared_ptr<MessageQueue> queue) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    table.queues[id] = std::move(queue);
}

void RemoveWindowQueue(kit::WindowId id) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    table.queues.erase(id);
}

std::shared_ptr<MessageQueue> WindowQueue(kit::WindowId id) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.queues.find(id);
    return found == table.queues.end() ? nullptr : found->second;
}

}  // namespace kyt::kit::host
