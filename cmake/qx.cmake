# qx_library(name folder): a static library of every .cpp file directly in
# <folder> and its sub-folders, except those under <folder>/main.
function(qx_library name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/${folder}/main/")
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}.cpp)
    file(WRITE ${stub} "// ${folder} holds no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# qx_test(name folder libs...): one GoogleTest executable from every .cpp
# file in tests/<folder>. Each test's time limit is ctest's (1500 s) unless
# QX_TEST_TIMEOUT_<name> gives another.
function(qx_test name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} qx_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      QX_RUNTIME_DIR="${QX_RUNTIME_DIR}" QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(DEFINED QX_TEST_TIMEOUT_${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${QX_TEST_TIMEOUT_${name}})
  else()
    qx_discover_suites(${name})
  endif()
endfunction()

# qx_discover_suites(target): registers one ctest test per GoogleTest suite
# of target ("target:Suite"), found once the program is built (see
# qx_suites.cmake). For the programs of short tests, whose own start is most
# of their cost; the program's long tests keep one process each.
function(qx_discover_suites target)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -DTEST_EXECUTABLE=$<TARGET_FILE:${target}> -DTEST_NAME=${target}
            -DTEST_WORKING_DIR=$<TARGET_FILE_DIR:${target}> -DCTEST_FILE=${ctest_file}
            -P ${CMAKE_SOURCE_DIR}/cmake/qx_suites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
