# trovanda_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [LABELS label ...]
#                   [ENVIRONMENT VAR=value ...] [TIMEOUT seconds] [RUN_SERIAL])
#
# One GoogleTest executable registered as one CTest test. Labels choose the slow or optional
# groups: "unit" (default), "peers" (real telnet daemon, lrzsz, telnet client), "wine", "bench",
# "fuzz". A test that needs a missing optional program exits with GTEST_SKIP and a message.
if(NOT WIN32)
    find_package(GTest REQUIRED)
endif()

function(trovanda_add_test)
    cmake_parse_arguments(T "RUN_SERIAL" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${T_NAME} PRIVATE
        TROVANDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TROVANDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77)
    # Each build tree's tests get scratch folders of their own (GoogleTest's TempDir()), so two
    # build trees tested at the same moment never write the same fixed file name. Short and under
    # /tmp, because some tests make Unix socket paths there.
    string(SHA1 tree_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tree_hash}" 0 10 tree_hash)
    set(scratch "/tmp/trovanda-tests-${tree_hash}/${T_NAME}/")
    file(MAKE_DIRECTORY "${scratch}")
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "TEST_TMPDIR=${scratch};${T_ENVIRONMENT}")
    if(T_RUN_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
