# Fails the build when a source file includes a header of a layer above its own, or of a peer
# layer, in either include form. Run as:
#   cmake -DSOURCE_DIR=<src> [-DTOOL_DIR=<linemend>] -DSTAMP=<file> -P CheckLayers.cmake
#
# Layers of src/, lowest first; a folder may include its own headers and those of lower layers only.
#   0 platform   1 session   2 model   3 text, files, msidata   4 backup   5 driver   6 actions
# The author's tool (TOOL_DIR) is the top layer: a client of the library like the entry points.
set(LAYER_platform 0)
set(LAYER_session 1)
set(LAYER_model 2)
set(LAYER_text 3)
set(LAYER_files 3)
set(LAYER_msidata 3)
set(LAYER_backup 4)
set(LAYER_driver 5)
set(LAYER_actions 6)
set(LAYER_TOOL 7)

function(layer_of folder out)
  if(DEFINED LAYER_${folder})
    set(${out} ${LAYER_${folder}} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Checks one file whose own folder is `dir` at layer `own`; appends to `problems` in the caller.
# A quoted include names a header of some layer; an angle-bracket one is a system or library
# header unless its first folder is one of ours.
function(check_file path shown dir own)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*\"" quoted "${line}")
    get_filename_component(target_dir "${header}" DIRECTORY)
    layer_of("${target_dir}" theirs)
    if(target_dir STREQUAL "standin")
      # The stand-in Windows of the host build is reached through the platform header alone.
      if(NOT shown STREQUAL "platform/winapi.h")
        string(APPEND found "  ${shown}: includes ${header}; only platform/winapi.h may\n")
      endif()
    elseif(theirs STREQUAL "")
      # A quoted header of no layer: in the tool, one of its own files; in src/, a mistake.
      if(quoted AND NOT (own EQUAL LAYER_TOOL AND target_dir STREQUAL ""))
        string(APPEND found "  ${shown}: includes \"${header}\", which is in no layer\n")
      endif()
    elseif(NOT target_dir STREQUAL dir AND NOT theirs LESS own)
      string(APPEND found "  ${shown}: includes ${header} from a layer not below its own\n")
    endif()
  endforeach()
  set(problems "${problems}${found}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  get_filename_component(dir "${file}" DIRECTORY)
  layer_of("${dir}" own)
  if(own STREQUAL "")
    string(APPEND problems "  ${file}: folder '${dir}' is not a known layer\n")
    continue()
  endif()
  check_file("${SOURCE_DIR}/${file}" "${file}" "${dir}" ${own})
endforeach()
if(TOOL_DIR)
  file(GLOB tool_files RELATIVE "${TOOL_DIR}" "${TOOL_DIR}/*.h" "${TOOL_DIR}/*.cpp")
  foreach(file IN LISTS tool_files)
    check_file("${TOOL_DIR}/${file}" "linemend/${file}" "TOOL" ${LAYER_TOOL})
  endforeach()
endif()

if(problems)
  message(FATAL_ERROR "Layering broken (lower layers must not include higher or peer ones):\n${problems}")
endif()
file(TOUCH "${STAMP}")
