# The header self-check: every header of the tree must compile on its own,
# so that it includes what it uses. A header whose own source file includes
# it first, in a unit compiled alone (not in a batch, or first in a batch of
# one folder's files), is already shown to stand alone by that unit; every
# other header gets a tiny unit of its own, `#include "<header>"`, in the
# object library `header_check`.
#
# A batched source does not show it: in its batch the files before it have
# already included what its header may have left out.

# Adds to the global property korvanta_alone_sources every source of the
# tree's targets in <folder> and below that is compiled as a unit of its
# own, and to korvanta_checked_targets every library whose include folders
# and definitions the header units need.
function(_korvanta_collect_units folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    if(type STREQUAL "STATIC_LIBRARY")
      set_property(GLOBAL APPEND PROPERTY korvanta_checked_targets ${target})
    endif()
    get_target_property(batched ${target} UNITY_BUILD)
    get_target_property(batch_mode ${target} UNITY_BUILD_MODE)
    set(batches_seen)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      # Generated sources are written at build time, and their headers are
      # not the tree's; the build folder may lie inside the tree.
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE in_tree)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build)
      if(NOT in_tree OR in_build)
        continue()
      endif()
      get_source_file_property(skipped ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      # The first file of a named batch has nothing before it either.
      set(first_in_batch FALSE)
      if(batched AND batch_mode STREQUAL "GROUP")
        get_source_file_property(batch ${path} TARGET_DIRECTORY ${target} UNITY_GROUP)
        if(batch AND NOT batch IN_LIST batches_seen)
          list(APPEND batches_seen ${batch})
          set(first_in_batch TRUE)
        endif()
      endif()
      # A shared precompiled header would come before the source's own.
      if((NOT batched OR skipped OR first_in_batch) AND NOT KORVANTA_PCH)
        set_property(GLOBAL APPEND PROPERTY korvanta_alone_sources ${path})
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _korvanta_collect_units(${subfolder})
  endforeach()
endfunction()

# Sets <out> to the header that <source> includes first, as a full path, or
# to "" when anything but comments comes before that include, or it is not
# one of the tree's headers. Quoted includes resolve against the source's
# folder, the tree's root and the given include folders, as the compiler
# resolves them.
function(_korvanta_first_include source include_dirs out)
  set(${out} "" PARENT_SCOPE)
  set(included "")
  file(STRINGS ${source} lines LIMIT_COUNT 60)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(included ${CMAKE_MATCH_1})
      break()
    elseif(NOT line MATCHES "^[ \t]*(//.*|/?\\*.*)?$")
      return()
    endif()
  endforeach()
  if(NOT included)
    return()
  endif()
  get_filename_component(source_dir ${source} DIRECTORY)
  foreach(dir IN ITEMS ${source_dir} ${CMAKE_SOURCE_DIR} ${include_dirs})
    if(EXISTS ${dir}/${included} AND NOT IS_DIRECTORY ${dir}/${included})
      cmake_path(APPEND dir ${included} OUTPUT_VARIABLE header)
      cmake_path(NORMAL_PATH header)
      set(${out} ${header} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# korvanta_header_check(<roots...>)
# Defines `header_check` over the headers of the given top folders.
function(korvanta_header_check)
  _korvanta_collect_units(${CMAKE_SOURCE_DIR})
  get_property(alone_sources GLOBAL PROPERTY korvanta_alone_sources)
  get_property(checked_targets GLOBAL PROPERTY korvanta_checked_targets)

  # The include folders the libraries declare, for resolving first includes.
  set(include_dirs)
  foreach(target IN LISTS checked_targets)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS dirs)
      if(dir AND NOT dir MATCHES "\\$<" AND IS_DIRECTORY ${dir})
        list(APPEND include_dirs ${dir})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)

  set(shown)
  foreach(source IN LISTS alone_sources)
    _korvanta_first_include(${source} "${include_dirs}" header)
    if(header)
      list(APPEND shown ${header})
    endif()
  endforeach()

  set(units)
  set(skipped 0)
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*.h ${CMAKE_SOURCE_DIR}/${root}/*.hpp)
    foreach(header IN LISTS headers)
      if(header IN_LIST shown)
        math(EXPR skipped "${skipped} + 1")
        continue()
      endif()
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${header})
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
      set(text "#include \"${name}\"\n")
      # Written only when new or changed, so a reconfigure rebuilds nothing.
      set(old "")
      if(EXISTS ${unit})
        file(READ ${unit} old)
      endif()
      if(NOT old STREQUAL text)
        file(WRITE ${unit} "${text}")
      endif()
      list(APPEND units ${unit})
    endforeach()
  endforeach()
  list(LENGTH units count)
  message(STATUS "Header check: ${count} headers on their own, ${skipped} shown by their own source")

  add_library(header_check OBJECT ${units})
  # The libraries' include folders and definitions, their private ones too
  # (a header may name a library its own library links privately); nothing
  # is linked.
  target_link_libraries(header_check PRIVATE ${checked_targets} GTest::gmock)
  foreach(target IN LISTS checked_targets)
    target_include_directories(header_check PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  endforeach()
  # A header's lone compile checks what it includes, not the code it makes.
  target_compile_options(header_check PRIVATE -O0)
endfunction()
