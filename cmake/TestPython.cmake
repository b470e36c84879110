# The python3 the tests run as their second reader and their stand-in
# servers: the interpreter CMake finds when it has every module the tests
# import, else Debian's (scripts/deps installs the modules for it). A
# version manager's python3 earlier on a caller's PATH may lack them, so
# every test finds the chosen one first on its PATH, through a wrapper in
# the build folder, whoever runs ctest; a test binary run on its own puts
# the same folder first itself (tests/support/Main.cpp).
#   KORVANTA_TEST_PYTHON           the interpreter
#   KORVANTA_TEST_PYTHON_DIR       the folder of its wrapper "python3"
#   KORVANTA_TEST_PYTHON_PATH      the ENVIRONMENT_MODIFICATION entry that puts it first
set(KORVANTA_TEST_PYTHON_MODULES PIL numpy lxml google.protobuf websockets cryptography)

find_package(Python3 COMPONENTS Interpreter)
set(candidates)
if(Python3_EXECUTABLE)
  list(APPEND candidates ${Python3_EXECUTABLE})
endif()
list(APPEND candidates /usr/bin/python3)
list(REMOVE_DUPLICATES candidates)
list(JOIN KORVANTA_TEST_PYTHON_MODULES ", " imports)
set(KORVANTA_TEST_PYTHON "")
foreach(candidate IN LISTS candidates)
  execute_process(COMMAND ${candidate} -c "import ${imports}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(KORVANTA_TEST_PYTHON ${candidate})
    break()
  endif()
endforeach()
if(NOT KORVANTA_TEST_PYTHON)
  list(GET candidates 0 KORVANTA_TEST_PYTHON)
  message(WARNING "No python3 with the modules the tests import (${imports}); "
                  "scripts/deps installs them for /usr/bin/python3. Tests run ${KORVANTA_TEST_PYTHON}.")
endif()
message(STATUS "Tests run python3: ${KORVANTA_TEST_PYTHON}")

set(KORVANTA_TEST_PYTHON_DIR ${CMAKE_BINARY_DIR}/test-python)
file(WRITE ${KORVANTA_TEST_PYTHON_DIR}/python3 "#!/bin/sh\nexec '${KORVANTA_TEST_PYTHON}' \"$@\"\n")
file(CHMOD ${KORVANTA_TEST_PYTHON_DIR}/python3
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KORVANTA_TEST_PYTHON_PATH "PATH=path_list_prepend:${KORVANTA_TEST_PYTHON_DIR}")
