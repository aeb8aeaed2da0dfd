// The stack-trace hook of failure reports.
#pragma once

#include <string>
#include <vector>

/// Appends the lines of the current call stack; this platform collects none and returns false.
[[nodiscard]] bool zy_get_stack_trace(std::vector<std::string>& lines);
