// The console's Chinese texts for what it shows: service and driver states, the master
// switch, the state of config.db and the columns of one task row.
#pragma once

#include <cstddef>
#include <string>

#include "console/state/config_view.h"
#include "console/state/service_state.h"

namespace kyt::console {

// A count or number as the console writes it: "12".
std::u16string NumberText(std::size_t value);

// 运行中 / 已停止 / 未安装 / 正在启动 / 正在停止 / 状态 N / 无法查询（错误 N）
std::u16string ServiceText(const ServiceReading& reading);
// The driver service: 已加载 / 未加载 / 未安装 / 正在加载 / 正在卸载 / ...
std::u16string DriverText(const ServiceReading& reading);
// 已开启 / 已关闭, or 未知 while config.db cannot be read.
std::u16string ProtectionText(const ConfigView& config);
// One line on the file at `path`: where it is and how many tasks, or why it cannot be used.
std::u16string ConfigLine(const ConfigView& config, const std::u16string& path);

// The columns of a task row; a text that covers namesakes is marked 覆盖同名.
std::u16string TaskKindText(const TaskView& task);  // 文件 / 目录
std::u16string TaskPathText(const TaskView& task);  // "D:\web\" or "D:\web（覆盖同名）"
// 启用, or 仅记录 for an enabled task in audit mode / 停用 / 无效
std::u16string TaskEffectText(const TaskView& task);
// The forbidden operations as words, "读 写 删 执行 创建 重命名", or 无.
std::u16string DeniedText(const TaskView& task);
std::u16string ExceptionText(const TaskView& task);  // "3 处", "3 处（1 处覆盖同名）" or 无

}  // namespace kyt::console
