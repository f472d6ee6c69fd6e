// What kelvane-cli adds to the reader's "format is not supported" message:
// the file and what in its format the reader refuses.
#pragma once

#include <string>

// After a failed read of fileName: prints "kelvane-cli: <file>: <why>" and
// what kelvane reads, when the file's format is the cause; nothing otherwise.
void ExplainRefusal(const std::string& fileName);
