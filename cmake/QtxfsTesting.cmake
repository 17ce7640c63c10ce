# qtxfs_add_gtest(NAME name LABEL unit|integration|ui|large SOURCES ... LIBS ... [ENVIRONMENT ...])
# One GoogleTest executable whose cases are registered with CTest under the given label.
function(qtxfs_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} qtxfs_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE QTXFS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Parameterised cases are named by their suites' name generators; without NO_PRETTY_VALUES
  # CTest would append the printed parameter to those names.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()
