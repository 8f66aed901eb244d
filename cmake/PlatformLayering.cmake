# Fails when a library folder other than runtime/ and shell/ includes a
# platform/ header: the libraries reach the platform layer through the
# runtime only. Test, tool, benchmark and fuzz programs may use it freely.
#
#   cmake -DSOURCE_DIR=<source tree> -P cmake/PlatformLayering.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed platform runtime shell tests tools bench fuzz)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(offences "")
set(checked 0)
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder} OR NOT EXISTS ${SOURCE_DIR}/${folder}/CMakeLists.txt)
    continue()
  endif()
  if(folder IN_LIST allowed)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.inc
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      list(APPEND offences "${source}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no library folder found under ${SOURCE_DIR}")
endif()
if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "platform/ is for runtime/ and shell/ only; include the runtime's facade instead:\n  ${listed}")
endif()
message(STATUS "${checked} library folders checked: none includes platform/")
