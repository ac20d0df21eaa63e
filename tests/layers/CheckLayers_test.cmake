# The layer check on small trees: each case writes one include into a file of a scratch tree and
# expects the check to pass or fail. Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<dir> -P this
set(cases
  # name | file | include line | expected (pass or fail)
  "angle_backward|src/platform/Paths.cpp|#include <session/Exception.h>|fail"
  "quoted_backward|src/model/Model.cpp|#include \"driver/TxtManager.h\"|fail"
  "peer_include|src/text/Codec.cpp|#include <files/CheckedFiles.h>|fail"
  "own_folder|src/text/Codec.cpp|#include \"text/Codec.h\"|pass"
  "lower_layer|src/backup/Journal.cpp|#include <files/CheckedFiles.h>|pass"
  "system_header|src/platform/Paths.cpp|#include <string>|pass"
  "library_header|src/text/Regex.cpp|#include <boost/regex.hpp>|pass"
  "standin_outside_platform_header|src/session/Log.cpp|#include \"standin/hostapi.h\"|fail"
  "quoted_header_of_no_layer|src/session/Log.cpp|#include \"Report.h\"|fail"
  "tool_own_header|linemend/Check.cpp|#include \"Report.h\"|pass"
  "tool_uses_library|linemend/Check.cpp|#include <driver/TxtManager.h>|pass"
  "library_uses_tool_folder|src/actions/Exports.cpp|#include \"linemend/Check.h\"|fail")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 line)
  list(GET fields 3 expected)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/src/platform" "${root}/linemend")
  file(WRITE "${root}/${file}" "// scratch\n${line}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root}/src -DTOOL_DIR=${root}/linemend -DSTAMP=${root}/stamp -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL expected)
    string(APPEND failures "  ${name}: expected ${expected}, got ${outcome}\n${errors}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Layer check cases:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "${count} layer check cases as expected")
