# Helpers shared by every module's CMakeLists.txt.

# wn_library(<name> [BATCH_BY_FOLDER] [DEPS public...] [PRIVATE_DEPS private...])
# A static library of every .cpp below the current folder.
function(wn_library name)
  cmake_parse_arguments(A "BATCH_BY_FOLDER" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  foreach(pattern IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(A_BATCH_BY_FOLDER)
    wn_batch_sources(${name} BY_FOLDER)
  else()
    wn_batch_sources(${name})
  endif()
endfunction()

# wn_batch_sources(<target> [BY_FOLDER])
# Compiles the target's sources in batches of up to eight: most of a file's
# compile time goes to parsing the headers it shares with its neighbours.
# Names at file scope (anonymous namespaces included) must then differ
# between the files of one batch. By default a batch is the next eight files
# in path order. BY_FOLDER keeps each batch inside one folder, the folder's
# files spread evenly over as few batches as hold them: adding a file then
# regroups only its own folder, and the files of a batch share a namespace.
function(wn_batch_sources target)
  cmake_parse_arguments(A "BY_FOLDER" "" "" ${ARGN})
  if(NOT KORVANTA_UNITY)
    return()
  endif()
  if(A_BY_FOLDER)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    _wn_batch_by_folder(${target})
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  # In a batch every source is an included file, and g++ then warns about
  # each class with a member of a type from an anonymous namespace (clang
  # has no such warning, and would warn about the option).
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Gives each source of <target> the batch (UNITY_GROUP) of its folder.
function(_wn_batch_by_folder target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    _wn_batch_folder(${source} folder)
    if(NOT DEFINED files_in_${folder})
      set(files_in_${folder} 0)
      set(placed_in_${folder} 0)
    endif()
    math(EXPR files_in_${folder} "${files_in_${folder}} + 1")
  endforeach()
  foreach(source IN LISTS sources)
    _wn_batch_folder(${source} folder)
    math(EXPR batches "(${files_in_${folder}} + 7) / 8")
    math(EXPR batch "${placed_in_${folder}} * ${batches} / ${files_in_${folder}}")
    math(EXPR placed_in_${folder} "${placed_in_${folder}} + 1")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${folder}_${batch}")
  endforeach()
endfunction()

# Sets <out> to a name for the folder of <source>, usable in a variable name.
function(_wn_batch_folder source out)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
  cmake_path(GET path PARENT_PATH folder)
  cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" folder)
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# wn_warnings_as_errors(<folder>)
# Every library and executable defined below the folder fails to build on a
# warning, but for generated code (targets with KORVANTA_GENERATED set).
function(wn_warnings_as_errors folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(generated ${target} KORVANTA_GENERATED)
    if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" AND NOT generated)
      # g++ 12 warns about overlapping copies inside std::string assignments
      # that cannot overlap (GCC bug 105651); which unit trips it changes
      # whenever a unity batch is regrouped, so it stays a warning.
      target_compile_options(${target} PRIVATE -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-error=restrict>)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    wn_warnings_as_errors(${subfolder})
  endforeach()
endfunction()

# wn_test(<name> [DEPS libs...])
# One GoogleTest binary of every .cpp below the current folder; each test
# case becomes its own CTest test so ctest can run them in parallel.
function(wn_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${A_DEPS} test_support GTest::gtest GTest::gmock)
  # Test code is built unoptimised: it is compiled once per change and run
  # briefly, and optimising it cost a tenth of a clean build's CPU time
  # (4335 s against 3877 s for the whole tree). The code under test stays -O2.
  target_compile_options(${name} PRIVATE -O0)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KORVANTA_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  # In a batch every test file is an included file, and g++ then warns about
  # each test whose fixture lives in an anonymous namespace.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # Each test is labelled with its binary, so `ctest -L <binary>` (and
  # scripts/sanitize) can run, and build, just one module's tests; each
  # finds the tests' python3 first (cmake/TestPython.cmake).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS ${name} ENVIRONMENT_MODIFICATION "${KORVANTA_TEST_PYTHON_PATH}")
endfunction()
