# The 32-bit Windows build of the same sources, made inside the POSIX build so that the tests can
# run its programs under Wine and compare them with their POSIX builds.
#
# When the mingw-w64 cross compiler (i686-w64-mingw32-g++-posix) is found, the target
# trovanda_windows configures and builds the whole tree with cmake/toolchain-mingw-i686.cmake in
# ${CMAKE_BINARY_DIR}/windows, as part of every build (its own ninja decides what is out of date),
# and TROVANDA_WINDOWS_BINARY_DIR names that tree. Without the compiler nothing is set, and tests
# that need a Windows program skip.
#
# trovanda_add_wine_test(NAME name COMMAND program [args...] [LABELS ...] [TIMEOUT s]
#                        [ENVIRONMENT VAR=value ...])
# registers a CTest test that runs under Wine (label "wine"): COMMAND usually starts with
# ${TROVANDA_WINE_RUN}. Every Wine test of a run shares one Xvfb display and one running
# wineserver (the fixture "wine_session", started before the first Wine test and stopped after the
# last), and one Wine prefix per build tree.

option(TROVANDA_WINDOWS_BUILD "Cross-build the Windows programs with mingw-w64 when it is present" ON)

set(TROVANDA_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/support/wine-run.sh)
set(TROVANDA_WINE_SESSION ${CMAKE_SOURCE_DIR}/tests/support/wine-session.sh)
set(TROVANDA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)

find_program(TROVANDA_MINGW_CXX i686-w64-mingw32-g++-posix)
unset(TROVANDA_WINDOWS_BINARY_DIR)
if(TROVANDA_WINDOWS_BUILD AND TROVANDA_MINGW_CXX)
    include(ExternalProject)
    set(TROVANDA_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)

    # The same folder selection as this build; the Windows test programs follow the test areas.
    set(windows_folders "${TROVANDA_FOLDERS}")
    if(windows_folders)
        list(APPEND windows_folders tests/windows)
    endif()
    string(REPLACE ";" "|" windows_folders "${windows_folders}")

    ExternalProject_Add(trovanda_windows
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${TROVANDA_WINDOWS_BINARY_DIR}
        PREFIX ${CMAKE_BINARY_DIR}/windows-build-steps
        LIST_SEPARATOR |
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
            -DCMAKE_BUILD_TYPE=Release
            -DTROVANDA_FOLDERS=${windows_folders}
        BUILD_ALWAYS TRUE
        INSTALL_COMMAND ""
        # Its compiler messages are shown as they come, not after the whole step.
        USES_TERMINAL_CONFIGURE TRUE
        USES_TERMINAL_BUILD TRUE)
    message(STATUS "Windows programs: built with ${TROVANDA_MINGW_CXX} in ${TROVANDA_WINDOWS_BINARY_DIR}")
elseif(NOT TROVANDA_WINDOWS_BUILD)
    message(STATUS "Windows programs: not built (TROVANDA_WINDOWS_BUILD is OFF); Wine tests skip")
else()
    message(STATUS "Windows programs: not built (i686-w64-mingw32-g++-posix not found); Wine tests skip")
endif()

# One display and one wineserver for all Wine tests of a CTest run; nothing to start without a
# Windows build.
if(TROVANDA_WINDOWS_BINARY_DIR)
    add_test(NAME wine_session_start COMMAND ${TROVANDA_WINE_SESSION} start)
    add_test(NAME wine_session_stop COMMAND ${TROVANDA_WINE_SESSION} stop)
else()
    add_test(NAME wine_session_start COMMAND ${CMAKE_COMMAND} -E echo "no Windows build, no Wine session")
    add_test(NAME wine_session_stop COMMAND ${CMAKE_COMMAND} -E echo "no Windows build, no Wine session")
endif()
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session LABELS wine
    ENVIRONMENT "TROVANDA_BINARY_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 120)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session LABELS wine
    ENVIRONMENT "TROVANDA_BINARY_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 60)

function(trovanda_add_wine_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "wine;${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        SKIP_RETURN_CODE 77
        FIXTURES_REQUIRED wine_session
        ENVIRONMENT "TROVANDA_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENVIRONMENT}")
endfunction()

if(TROVANDA_WINDOWS_BINARY_DIR)
    trovanda_add_wine_test(NAME wine_run_passes_exit_code
        COMMAND ${CMAKE_SOURCE_DIR}/tests/support/wine-run-test.sh
                ${TROVANDA_WINDOWS_BINARY_DIR}/tests/windows/exit_with.exe)
endif()
