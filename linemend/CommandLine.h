// The command line of linemend: its commands and options, and what it prints and answers.
#pragma once

#include <string>
#include <vector>

namespace linemender::check {

struct ToolResult {
    int Status = 0;
    std::string Out;  // UTF-8, for standard output
    std::string Err;  // UTF-8, for standard error
};

// arguments: the program name, then its arguments, in UTF-8.
ToolResult RunLinemend(const std::vector<std::string>& arguments);

}  // namespace linemender::check
