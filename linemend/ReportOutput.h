// The report for people (one finding a line, grouped by set) and for build pipelines (one JSON
// document; its schema is in the README). Both in UTF-8.
#pragma once

#include <string>

#include "Report.h"

namespace linemender::check {

std::string TextReport(const Report& report);
std::string JsonReport(const Report& report);

}  // namespace linemender::check
