# quorvex_library(<area> LINKS <targets...>)
# One static library per folder of src/, sources picked up from the folder so
# that adding a file needs no edit here. Sub-folders are included too.
function(quorvex_library area)
  cmake_parse_arguments(ARG "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target quorvex_${area})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Seconds one test may take; the sanitizer build runs slower and allows more.
set(QUORVEX_TEST_TIMEOUT 120 CACHE STRING "Seconds one test may take")

# Seconds a test named LONG may take: one whose peer's pace, not the
# program, sets its length (a photo behind a slow link).
set(QUORVEX_LONG_TEST_TIMEOUT 480 CACHE STRING "Seconds a test named LONG in quorvex_test may take")

# quorvex_test(<area> LINKS <targets...> [LONG <gtest filter>])
# One test program per folder of tests/, every test discovered by CTest. The
# tests the LONG filter matches get QUORVEX_LONG_TEST_TIMEOUT.
function(quorvex_test area)
  cmake_parse_arguments(ARG "" "LONG" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${area})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE quorvex_testsupport ${ARG_LINKS})
  set(filter "")
  if(ARG_LONG)
    set(filter TEST_FILTER "-${ARG_LONG}")
    gtest_discover_tests(${target}
      TEST_FILTER ${ARG_LONG}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT ${QUORVEX_LONG_TEST_TIMEOUT}
        LABELS ${area})
  endif()
  gtest_discover_tests(${target}
    ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT ${QUORVEX_TEST_TIMEOUT}
      LABELS ${area})
endfunction()
