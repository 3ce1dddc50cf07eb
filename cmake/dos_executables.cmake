# CALC.COM and ORDERFRM.COM beside the host programs: the `dos` build of the
# same sources, configured and built inside this build tree (in dos-build/),
# for the emulator's tests, DOSBox and the package. Sets QA_DOS_EXECUTABLES
# and, when it is on, the target dos_executables and QA_DOS_BINARY_DIR.
#
# The DOS build needs GCC. Its code is g++'s 16-bit output (-m16); clang's
# 16-bit target is a 32-bit x86 one, for which a Debian system has no C++
# headers unless the i386 multilib packages are installed, and the flags that
# keep the programs small are GCC's. So the DOS build takes the chosen
# compiler when that is g++, and g++ from PATH otherwise.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QA_DOS_CXX_COMPILER "${CMAKE_CXX_COMPILER}" CACHE FILEPATH
      "The GNU C++ compiler that builds the DOS executables")
else()
  find_program(QA_DOS_CXX_COMPILER NAMES g++ DOC "The GNU C++ compiler that builds the DOS executables")
endif()
find_program(QA_DOS_OBJCOPY NAMES objcopy DOC "objcopy, which writes the .COM files")

# Whether that compiler makes 16-bit freestanding code here, with the DOS
# build's own stand-in for the C library's header.
set(dos_can_build FALSE)
if(QA_DOS_CXX_COMPILER AND QA_DOS_OBJCOPY AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/dos_probe)
  file(WRITE ${probe_dir}/probe.cc "#include <cstdint>\nstd::uint16_t Next(std::uint16_t x) { return x + 1; }\n")
  execute_process(COMMAND ${QA_DOS_CXX_COMPILER} -m16 -march=i386 -ffreestanding -std=c++20
                          -isystem ${PROJECT_SOURCE_DIR}/dos/include -c probe.cc -o probe.o
                  WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(dos_can_build TRUE)
  endif()
endif()

option(QA_DOS_EXECUTABLES "Also build CALC.COM and ORDERFRM.COM (with g++) for the tests and the package"
       ${dos_can_build})
if(NOT QA_DOS_EXECUTABLES)
  return()
endif()
if(NOT dos_can_build)
  message(FATAL_ERROR
          "QA_DOS_EXECUTABLES needs g++ that compiles 16-bit code (-m16) and objcopy (Debian's g++ and "
          "binutils); QA_DOS_CXX_COMPILER names the compiler, now '${QA_DOS_CXX_COMPILER}'")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "DOS executables: built with ${QA_DOS_CXX_COMPILER}, as the DOS build needs GCC")
endif()

# The printed form is the same in both builds: the vendor lines go over in an
# initial cache of their own, as bracket arguments, which keep quotes,
# backslashes and semicolons as they are (CMAKE_CACHE_ARGS would not).
set(vendor_settings "")
foreach(setting QA_VENDOR_NAME QA_VENDOR_BOX_LINE QA_VENDOR_CITY_LINE QA_VENDOR_PHONE_LINE)
  if("${${setting}}" MATCHES "]==]")
    message(FATAL_ERROR "${setting} may not hold ']==]'")
  endif()
  string(APPEND vendor_settings "set(${setting} [==[${${setting}}]==] CACHE STRING \"\" FORCE)\n")
endforeach()
set(vendor_cache ${CMAKE_BINARY_DIR}/dos-build-vendor.cmake)
file(WRITE ${vendor_cache}.new "${vendor_settings}")
configure_file(${vendor_cache}.new ${vendor_cache} COPYONLY)  # touched only when it changes

include(ExternalProject)
set(QA_DOS_BINARY_DIR ${CMAKE_BINARY_DIR}/dos-build CACHE INTERNAL "Where CALC.COM and ORDERFRM.COM are built")
ExternalProject_Add(dos_executables
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QA_DOS_BINARY_DIR}
  CMAKE_ARGS -C ${vendor_cache}
  CMAKE_CACHE_ARGS
    -DQA_DOS:BOOL=ON
    -DCMAKE_BUILD_TYPE:STRING=MinSizeRel
    -DCMAKE_CXX_COMPILER:FILEPATH=${QA_DOS_CXX_COMPILER}
    -DQA_WARNINGS_AS_ERRORS:BOOL=${QA_WARNINGS_AS_ERRORS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${QA_DOS_BINARY_DIR}/CALC.COM ${QA_DOS_BINARY_DIR}/ORDERFRM.COM
                   ${QA_DOS_BINARY_DIR}/QPOP.COM ${QA_DOS_BINARY_DIR}/POPHOST.COM
                   ${QA_DOS_BINARY_DIR}/PROBE.COM ${QA_DOS_BINARY_DIR}/QHOST.COM)
# A changed vendor line configures the DOS build again.
ExternalProject_Add_StepDependencies(dos_executables configure ${vendor_cache})
