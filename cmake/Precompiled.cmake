# One shared precompiled header for the files that include Boost.Asio, Beast
# or nlohmann-json. Those headers take seconds to parse in every translation
# unit that includes them, most of a clean build's time; parsed once here,
# each such file loads the result instead.
#
# Only the files that include a heavy header (themselves or through the
# project's own headers) use it: the others neither pay for loading it nor
# see names they did not include.
#
# Off by default: with g++ 12 at -O2 the header is 260 MB, and loading it
# cost more CPU than parsing saved (RunLoop.cpp 25.7 s against 20.0 s,
# JsonModel.cpp 24.2 s against 15.5 s, user+sys on a loaded machine); these
# files spend their time instantiating and optimising, not parsing. Measure
# again before turning it on (-DKORVANTA_PCH=ON) for another compiler.
option(KORVANTA_PCH "Precompile Asio, Beast and nlohmann-json for the files that include them" OFF)

# What the shared header holds; a file including any of these uses it.
set(KORVANTA_HEAVY_INCLUDES
  platform/foundation/Asio.h platform/foundation/Beast.h nlohmann/json.hpp)

if(KORVANTA_PCH)
  if(CCACHE_PROGRAM)
    # ccache keeps the files that load a precompiled header only when told
    # that the header's own macros and time stamps may be trusted.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
  find_package(nlohmann_json 3 REQUIRED)
  add_library(korvanta_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/Precompiled.cpp)
  target_link_libraries(korvanta_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(korvanta_pch PRIVATE
    ${CMAKE_SOURCE_DIR}/platform/foundation/Beast.h <nlohmann/json.hpp>)
endif()

# Sets <out> to TRUE when <file> includes a heavy header, directly or through
# the project's headers. Answers are kept per file for the whole configure.
function(_korvanta_includes_heavy file out)
  get_property(known GLOBAL PROPERTY "korvanta_heavy:${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "korvanta_heavy:${file}")
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Marked first so that headers including each other end the walk.
  set_property(GLOBAL PROPERTY "korvanta_heavy:${file}" FALSE)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(answer FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
    if(included IN_LIST KORVANTA_HEAVY_INCLUDES)
      set(answer TRUE)
      break()
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/${included} AND NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${included})
      _korvanta_includes_heavy(${CMAKE_SOURCE_DIR}/${included} nested)
      if(nested)
        set(answer TRUE)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "korvanta_heavy:${file}" ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# Gives the shared precompiled header to the heavy files of <target>.
function(korvanta_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR target MATCHES "^(korvanta_pch|header_check)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(heavy_count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    _korvanta_includes_heavy(${path} heavy)
    if(heavy)
      math(EXPR heavy_count "${heavy_count} + 1")
    else()
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(heavy_count GREATER 0)
    target_precompile_headers(${target} REUSE_FROM korvanta_pch)
  endif()
endfunction()

# Applies korvanta_precompile to every target defined in <folder> and below.
function(korvanta_precompile_all folder)
  if(NOT KORVANTA_PCH)
    return()
  endif()
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    korvanta_precompile(${target})
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    korvanta_precompile_all(${subfolder})
  endforeach()
endfunction()
