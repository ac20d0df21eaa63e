// Arguments in the wrong place, told in one line before the command line is parsed: the parser
// alone would say only that an argument was not expected, or that the package is missing.
#pragma once

#include <string>
#include <vector>

namespace linemender::check {

// arguments: those after the program name, in UTF-8. What is misplaced and where it belongs, or
// empty when nothing is.
std::string MisplacedArgument(const std::vector<std::string>& arguments);

}  // namespace linemender::check
