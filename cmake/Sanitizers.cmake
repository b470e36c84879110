# Sanitizer and fuzzing builds.
#
#   -DKORVANTA_SANITIZE=address   AddressSanitizer with UndefinedBehaviorSanitizer
#   -DKORVANTA_SANITIZE=thread    ThreadSanitizer
#   -DKORVANTA_FUZZ=ON            (clang) every library instrumented for libFuzzer
#                                 with AddressSanitizer; korvanta_fuzz_target()
#                                 then makes libFuzzer executables.
# Every build has the fuzz executables in `fuzz_targets`; outside the fuzzing
# build each one reads its seeds once as a test.
set(KORVANTA_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")
option(KORVANTA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

set(sanitizer_flags "")
if(KORVANTA_SANITIZE STREQUAL "address")
  set(sanitizer_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(KORVANTA_SANITIZE STREQUAL "thread")
  set(sanitizer_flags -fsanitize=thread)
elseif(NOT KORVANTA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORVANTA_SANITIZE must be address, thread or empty")
endif()

# How many times a plain build's growth a process of this build may grow by,
# for the tests' memory bounds (tests/support/MemoryBound.h): ThreadSanitizer
# keeps shadow and meta memory of a few times the size of what a program
# touches. AddressSanitizer's shadow, an eighth, stays within the bounds'
# margins once the tests keep its quarantine small.
if(KORVANTA_SANITIZE STREQUAL "thread")
  set(KORVANTA_MEMORY_SCALE 4)
else()
  set(KORVANTA_MEMORY_SCALE 1)
endif()

if(KORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANTA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sanitizer_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()
add_custom_target(fuzz_targets)

if(sanitizer_flags)
  # Sanitizer reports need symbols and a frame per call to be readable.
  add_compile_options(${sanitizer_flags} -g -O1)
  string(REPLACE "-fsanitize=fuzzer-no-link," "-fsanitize=" link_flags "${sanitizer_flags}")
  add_link_options(${link_flags})
endif()

# korvanta_fuzz_target(<name> SOURCES files... DEPS libs...)
# An executable named fuzz_<name>: with KORVANTA_FUZZ a libFuzzer target,
# otherwise the test FuzzSeeds.<name>, which reads each of the target's seeds
# (tests/fuzz/*/seeds/<name>/) once, so a change that breaks a target fails
# the suite. Labelled fuzz_targets, as scripts/sanitize -L takes it.
function(korvanta_fuzz_target name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  add_dependencies(fuzz_targets fuzz_${name})
  if(KORVANTA_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  # The driver is compiled once for all the targets.
  if(NOT TARGET fuzz_seeds_main)
    add_library(fuzz_seeds_main OBJECT ${CMAKE_SOURCE_DIR}/tests/fuzz/support/SeedsMain.cpp)
    target_compile_options(fuzz_seeds_main PRIVATE -O0)
  endif()
  target_link_libraries(fuzz_${name} PRIVATE fuzz_seeds_main)
  # Compiled once per change and run over a few inputs, as the tests are.
  target_compile_options(fuzz_${name} PRIVATE -O0)
  file(GLOB seeds CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/fuzz/*/seeds/${name})
  add_test(NAME FuzzSeeds.${name} COMMAND fuzz_${name} ${seeds})
  set_tests_properties(FuzzSeeds.${name} PROPERTIES LABELS fuzz_targets TIMEOUT 300)
endfunction()
