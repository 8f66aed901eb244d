# Fails on an #include that points up the folders' order: each library
# folder may include only folders below it, and platform/ is for runtime/
# and shell/ alone (every other library reaches the platform through the
# runtime). Test, tool, benchmark and fuzz programs may include anything.
#
#   cmake -DSOURCE_DIR=<source tree> -P cmake/LayerOrder.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# From the bottom up.
set(order resources platform runtime streams raster color fonts pdf content paint viewer shell)
set(platform_users platform runtime shell)

set(offences "")
set(checked 0)
foreach(folder ${order})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    message(FATAL_ERROR "library folder ${folder}/ is missing under ${SOURCE_DIR}")
  endif()
  list(FIND order ${folder} rank)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.inc
       ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cc ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${source} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([A-Za-z0-9_]+)/")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      list(FIND order ${target} target_rank)
      if(target_rank LESS 0)
        continue()
      endif()
      string(STRIP "${line}" line)
      if(target_rank GREATER rank)
        list(APPEND offences "${source}:${number}: ${folder}/ includes ${target}/, which lies above it: ${line}")
      elseif(target STREQUAL "platform" AND NOT folder IN_LIST platform_users)
        list(APPEND offences "${source}:${number}: platform/ is for runtime/ and shell/ only; include the runtime's facade instead: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no library source found under ${SOURCE_DIR}")
endif()
if(offences)
  list(JOIN offences "\n  " listed)
  message(FATAL_ERROR "includes that point up the folders' order:\n  ${listed}")
endif()
message(STATUS "${checked} library sources checked: every include points down the order")
