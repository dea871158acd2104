# Checks that every include of the project's own headers points down the layers:
#
#   common -> dat -> bakers -> tools/inputs, tools/outputs -> tools/run -> tools
#
# A file may include headers of its own layer and of the layers before it; tools/inputs and
# tools/outputs sit side by side and neither uses the other. No production file includes tests/,
# bench/ or scripts/. Every header a checked file includes must itself be in the list, so nothing
# reachable from a compiled file escapes the check.
#
# The compiler cannot enforce this on its own: every library compiles with the project root as
# its include root, so any header is reachable from any file.
#
#   cmake -DROOT=<source root> -DGENERATED=<generated-header root> -DFILES=<list file>
#         [-DSTAMP=<file touched on success>] -P check_layers.cmake
#
# FILES holds one path a line, relative to ROOT (or to GENERATED for generated headers).
cmake_minimum_required(VERSION 3.25)

foreach(var ROOT FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers.cmake needs -D${var}=...")
  endif()
endforeach()

# Layers from the bottom; a longer prefix wins (tools/run/ before tools/).
set(kLayers common dat bakers tools/inputs tools/outputs tools/run tools)
set(kRank_common 0)
set(kRank_dat 1)
set(kRank_bakers 2)
set(kRank_tools/inputs 3)
set(kRank_tools/outputs 3)
set(kRank_tools/run 4)
set(kRank_tools 5)

# The layer a path belongs to, or "" when it belongs to none.
function(layer_of path out)
  set(found "")
  set(found_length 0)
  foreach(layer IN LISTS kLayers)
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/" AND length GREATER found_length)
      set(found "${layer}")
      set(found_length ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(may_use layer out)
  set(allowed "")
  foreach(other IN LISTS kLayers)
    if(other STREQUAL layer OR kRank_${other} LESS kRank_${layer})
      list(APPEND allowed "${other}")
    endif()
  endforeach()
  list(JOIN allowed ", " text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS "${FILES}" listed)
set(violations "")
foreach(file IN LISTS listed)
  if(EXISTS "${ROOT}/${file}")
    set(full "${ROOT}/${file}")
  elseif(DEFINED GENERATED AND EXISTS "${GENERATED}/${file}")
    set(full "${GENERATED}/${file}")
  else()
    list(APPEND violations "${file}: listed but missing")
    continue()
  endif()
  layer_of("${file}" own)
  if(own STREQUAL "")
    list(APPEND violations "${file}: lies in no layer folder")
    continue()
  endif()
  file(STRINGS "${full}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "include[ \t]*[\"<]([^\">]*)[\">]" _ "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(target MATCHES "^(tests|bench|scripts)/")
      list(APPEND violations "${file}: includes \"${target}\", but production files use no test, benchmark or script code")
      continue()
    endif()
    layer_of("${target}" theirs)
    if(theirs STREQUAL "")
      continue()  # a system or third-party header
    endif()
    if(NOT (theirs STREQUAL own OR kRank_${theirs} LESS kRank_${own}))
      may_use("${own}" allowed)
      list(APPEND violations "${file}: includes \"${target}\" of ${theirs}/, but ${own}/ may use only ${allowed}")
    elseif(NOT target IN_LIST listed)
      list(APPEND violations "${file}: includes \"${target}\", which is not listed in CMakeLists.txt")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that break the layering:\n  ${text}\n")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
