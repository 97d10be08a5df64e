# Shared build settings and helpers for every target of the kit.

add_compile_options(-Wall -Wextra)
# GCC 12 at -O2 reports overlapping copies inside std::string assignments that
# cannot happen (a known false positive of its -Wrestrict in libstdc++).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(QV_WERROR)
  add_compile_options(-Werror)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# qv_install_program(TARGET)
# Installs a program of the kit with its manual page (docs/man/TARGET.1, the
# version filled in as BUILD/man/TARGET.1, compressed at build time) and its
# bash completion (scripts/completion/TARGET). Programs that only serve the build, the tests
# or the demo are not installed. The installed programs are listed in the
# global property QV_INSTALLED_PROGRAMS for the packaging tests.
include(GNUInstallDirs)
function(qv_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY QV_INSTALLED_PROGRAMS ${target})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${target}.1)
  if(EXISTS ${page})
    set(made ${PROJECT_BINARY_DIR}/man/${target}.1)
    configure_file(${page} ${made} @ONLY)
    add_custom_command(OUTPUT ${made}.gz
                       COMMAND gzip -9nc ${made} > ${made}.gz
                       DEPENDS ${made}
                       COMMENT "Compressing the manual page of ${target}")
    add_custom_target(${target}_man ALL DEPENDS ${made}.gz)
    install(FILES ${made}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "${target} is installed without a manual page (docs/man/${target}.1)")
  endif()
  set(completion ${PROJECT_SOURCE_DIR}/scripts/completion/${target})
  if(EXISTS ${completion})
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  else()
    message(WARNING "${target} is installed without a bash completion (scripts/completion/${target})")
  endif()
endfunction()

# Add every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(qv_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# qv_add_test(NAME SOURCES... LIBS libs... [TIMEOUT seconds])
# A GoogleTest program registered with CTest. Tests run with their folder as
# the working directory so fixtures can be named relative to it.
#
# Every test program shares two things built once: cmake/test_env.cpp (the
# object library qv_test_env) and, with QV_PCH, the precompiled GoogleTest
# and GoogleMock headers, which that library carries and the tests reuse. A
# test whose flags do not fit the precompiled headers reads the headers as
# text (GCC says so with -Winvalid-pch, a warning that does not stop the
# build). QV_PCH is off by default under a compiler launcher: ccache does not
# cache a compilation that uses precompiled headers unless told to.
function(qv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET qv_test_env)
    add_library(qv_test_env OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_env.cpp)
    target_link_libraries(qv_test_env PRIVATE GTest::gtest GTest::gmock)
    target_include_directories(qv_test_env PRIVATE ${PROJECT_SOURCE_DIR})
    # On the file, not the target: the precompiled headers are made with
    # the target's definitions, and GCC uses them only where those are set.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/test_env.cpp PROPERTIES
      COMPILE_DEFINITIONS
      "QV_TEST_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\";QV_TEST_BUILD_DIR=\"${PROJECT_BINARY_DIR}\"")
    if(QV_PCH)
      target_precompile_headers(qv_test_env PRIVATE <gtest/gtest.h> <gmock/gmock.h>
        <filesystem> <string> <vector>)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                        qv_test_env)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(QV_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_test_env)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
    endif()
  endif()
  if(T_TIMEOUT)
    # A program of long end-to-end tests: its own limit, and started first
    # (a high cost) so the rest of the suite runs beside it.
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${T_TIMEOUT} COST 1000)
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# qv_add_fuzzer(NAME SOURCES... LIBS libs...)
# With QV_FUZZ a libFuzzer program; otherwise a replay program (fuzz/replay.cpp,
# built once as the object library qv_fuzz_replay) that feeds each file named
# on its command line to the same entry point, so the targets build and run
# their seed corpus in every build. The target qv_fuzzers builds them all
# (and only what they need), as scripts/fuzz-smoke.sh does.
function(qv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET qv_fuzzers)
    add_custom_target(qv_fuzzers)
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  add_dependencies(qv_fuzzers ${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(QV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    if(NOT TARGET qv_fuzz_replay)
      add_library(qv_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay.cpp)
    endif()
    target_link_libraries(${name} PRIVATE qv_fuzz_replay)
    # The seed corpus (fuzz/<target>/corpus) is replayed as a test.
    if(QV_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
      add_test(NAME fuzz_replay.${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    endif()
  endif()
endfunction()

# qv_add_bench(NAME SOURCES... LIBS libs...)
function(qv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
