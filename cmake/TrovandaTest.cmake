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
    if(T_ENVIRONMENT)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
    if(T_RUN_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()
