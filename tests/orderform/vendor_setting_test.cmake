# The vendor lines are checked when the build is configured: a control
# character or a byte above 7Eh is refused with a message naming the
# setting and the byte; printable ASCII, an empty line included, is taken.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P vendor_setting_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)

# Configures the project with one setting; `refusal` is the expected
# message's words about the byte, or empty when the value must be taken.
function(expect setting value refusal)
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja -DQA_TESTS=OFF
            -DQA_BENCHMARKS=OFF "-D${setting}=${value}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(refusal STREQUAL "")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${setting} with printable ASCII was refused:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(result EQUAL 0 OR NOT output MATCHES "${setting}: ${refusal}; the vendor lines")
    message(SEND_ERROR "${setting}: expected a refusal naming '${refusal}', got:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

string(ASCII 9 tab)
string(ASCII 127 delete)
string(ASCII 195 169 e_acute)  # UTF-8 bytes of an e with an acute accent

expect(QA_VENDOR_CITY_LINE "Qual${tab}tenbrook" "byte 5 is 09h")
expect(QA_VENDOR_NAME "Caf${e_acute}" "byte 4 is C3h")
expect(QA_VENDOR_PHONE_LINE "(555)${delete}" "byte 6 is 7Fh")
expect(QA_VENDOR_BOX_LINE " \"~\\ " "")
expect(QA_VENDOR_BOX_LINE "" "")

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} vendor-setting case(s) failed")
endif()
