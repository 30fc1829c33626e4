#pragma once
// The names our atomic writes give their temporary files: the target's own
// name followed by ".tmp", the writing process's id, "_" and a counter. A
// crash between the write and the move leaves one beside the target; start-up
// recognises them by this pattern and nothing else. No Win32.
#include <cstdint>
#include <string>
#include <string_view>

std::string TempNameFor(std::string_view target, uint32_t processId, uint32_t counter);
// True when `name` is TempNameFor(target, some id, some counter). The target
// part is compared without regard to ASCII case, as Windows compares names.
bool IsTempNameOf(std::string_view name, std::string_view target);
