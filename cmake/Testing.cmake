# sentrovel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One executable per unit; its cases are registered with CTest one by one.
include(GoogleTest)
function(sentrovel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main sentrovel_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Tests find shipped files through this, not __FILE__, which ccache may make relative.
  target_compile_definitions(${name} PRIVATE SENTROVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Each case carries its executable's name as a label, so a run can pick whole executables (ctest -L).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()
