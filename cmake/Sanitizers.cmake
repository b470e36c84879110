# Sanitizer and fuzzing builds.
#
#   -DKORVANTA_SANITIZE=address   AddressSanitizer with UndefinedBehaviorSanitizer
#   -DKORVANTA_SANITIZE=thread    ThreadSanitizer
#   -DKORVANTA_FUZZ=ON            (clang) every library instrumented for libFuzzer
#                                 with AddressSanitizer; korvanta_fuzz_target()
#                                 then adds fuzz executables to `fuzz_targets`.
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

if(KORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANTA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sanitizer_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_custom_target(fuzz_targets)
endif()

if(sanitizer_flags)
  # Sanitizer reports need symbols and a frame per call to be readable.
  add_compile_options(${sanitizer_flags} -g -O1)
  string(REPLACE "-fsanitize=fuzzer-no-link," "-fsanitize=" link_flags "${sanitizer_flags}")
  add_link_options(${link_flags})
endif()

# korvanta_fuzz_target(<name> SOURCES files... DEPS libs...)
# A libFuzzer executable named fuzz_<name>; nothing unless KORVANTA_FUZZ is on.
function(korvanta_fuzz_target name)
  if(NOT KORVANTA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${A_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets fuzz_${name})
endfunction()
