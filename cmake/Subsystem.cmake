# folvane_subsystem(NAME [DEPS lib...] [PRIVATE_DEPS lib...] [EXCLUDE subfolder...])
# Builds every .cpp below the folder into one static library named NAME.
# A folder with no sources yet becomes an interface library so that the
# layers above can already link it. EXCLUDE leaves out subfolders that
# build a library of their own.
function(folvane_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(excluded ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# folvane_tests(NAME [DEPS lib...])
# Builds every *Test.cpp of the current test folder into one GoogleTest
# program and registers its tests with CTest.
function(folvane_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Test files share heavy headers (GoogleTest, the library's own), so
  # compiling them a few at a time as one unit cuts the build by about
  # half; FOLVANE_UNITY=OFF builds them one by one when chasing an error.
  if(FOLVANE_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  # Test code holds assertions and fixtures, not hot loops: optimising it
  # lightly, with line tables only, cuts its compile time by a third while
  # the library it calls keeps the build's full optimisation.
  set(test_debug_info -g1)
  if(NOT FOLVANE_DEBUG_INFO)
    set(test_debug_info -g0)
  endif()
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1 ${test_debug_info}>)
  # Under the sanitizers the instrumented test code takes twice as long to
  # compile as in the normal build, and optimising it buys little: the
  # library under test keeps the sanitizer build's optimisation.
  if(FOLVANE_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Tests index tables by character literals ('a'), which clang's warning
  # takes for a possibly negative char.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -Wno-char-subscripts)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} folvane_test_paths
                        GTest::gtest GTest::gtest_main GTest::gmock)
  # The unit tests of a program run in one process, one ctest test: starting
  # a test program costs more than most unit tests (over half a second of
  # CPU under the sanitizers), so one ctest test per unit test spent most of
  # the run starting programs. The corpus tests (the "Corpus/" and "Files/"
  # instantiations, one group of files or one file each) stay one ctest test
  # each, so that ctest spreads them over the cores.
  # A program that tests/CMakeLists.txt splits into shards runs as that
  # many ctest tests, each a share of its unit tests (GoogleTest's own
  # sharding): the programs that drive the application spend their time
  # waiting on its timers, and one such program ran alone at the end of the
  # run while the other cores idled.
  set(shards 1)
  foreach(entry ${test_program_shards})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(cost "")
  foreach(entry ${test_program_costs})
    if(entry MATCHES "^${name}=([0-9]+)$")
      math(EXPR cost "${CMAKE_MATCH_1} / ${shards}")
    endif()
  endforeach()
  math(EXPR last_shard "${shards} - 1")
  set(test_names)
  foreach(shard RANGE ${last_shard})
    set(test_name ${name})
    if(shards GREATER 1)
      set(test_name ${name}_${shard})
    endif()
    list(APPEND test_names ${test_name})
    add_test(NAME ${test_name} COMMAND ${name} --gtest_filter=-Corpus/*:Files/*)
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 600)
    if(shards GREATER 1)
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endif()
    # Its rough time, when tests/CMakeLists.txt names one, so that ctest
    # starts the long programs first.
    if(NOT cost STREQUAL "")
      set_tests_properties(${test_name} PROPERTIES COST ${cost})
    endif()
  endforeach()
  # The ctest names of the unit tests, for a folder that sets more of their
  # properties.
  set(${name}_ctest_names ${test_names} PARENT_SCOPE)
  include(GoogleTest)
  gtest_discover_tests(${name} TEST_FILTER "Corpus/*:Files/*" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600)
endfunction()
