# Runs the layer check on the small tree beside this file: first on the files that keep the
# layering, then on every file, and expects each wrong-way include to be named.
#   cmake -DCHECK=<check_layers.cmake> -DTREE=<this folder> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")

function(run_check list_name files out_result out_text)
  list(JOIN files "\n" text)
  file(WRITE "${WORK}/${list_name}.txt" "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE}/tree -DFILES=${WORK}/${list_name}.txt -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

run_check(good "common/value.h;dat/reader.h;dat/unlisted.h" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a tree that keeps the layering was refused:\n${output}")
endif()

run_check(bad "common/value.h;common/upward.h;dat/reader.h;bakers/baker.cpp;tools/inputs/sibling.cpp;tools/outputs/writer.h;tools/run/step.h" result output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes:\n${output}")
endif()
# The message wraps long lines; compare on one line.
string(REGEX REPLACE "[ \n]+" " " output "${output}")
foreach(expected
    "common/upward.h: includes \"dat/reader.h\" of dat/, but common/ may use only common"
    "bakers/baker.cpp: includes \"tests/support/files.h\", but production files use no test, benchmark or script code"
    "tools/inputs/sibling.cpp: includes \"tools/outputs/writer.h\" of tools/outputs/, but tools/inputs/ may use only common, dat, bakers, tools/inputs"
    "tools/outputs/writer.h: includes \"tools/run/step.h\" of tools/run/, but tools/outputs/ may use only common, dat, bakers, tools/outputs"
    "tools/run/step.h: includes \"tools/options.h\" of tools/, but tools/run/ may use only common, dat, bakers, tools/inputs, tools/outputs, tools/run"
    "dat/reader.h: includes \"dat/unlisted.h\", which is not listed in CMakeLists.txt"
    "tools/outputs/writer.h: includes \"bakers/baker.h\", which is not listed in CMakeLists.txt"
    "tools/run/step.h: includes \"tools/inputs/reader.h\", which is not listed in CMakeLists.txt")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${expected}\nit said: ${output}")
  endif()
endforeach()
