# The Windows build of the configuration transcript program, included by tests/windows. It reads
# the door's own configuration code against the real GetPrivateProfileString.
add_executable(print_configuration
    ${CMAKE_SOURCE_DIR}/tests/configuration/print_configuration.cpp
    ${CMAKE_SOURCE_DIR}/tests/configuration/configuration_cases.cpp
    ${CMAKE_SOURCE_DIR}/tests/configuration/windows_directory_windows.cpp
    ${CMAKE_SOURCE_DIR}/door/configuration.cpp
    ${CMAKE_SOURCE_DIR}/door/text_buffers.cpp
    ${CMAKE_SOURCE_DIR}/protocol/server_address.cpp)
target_include_directories(print_configuration PRIVATE ${CMAKE_SOURCE_DIR}/door ${CMAKE_SOURCE_DIR}/protocol
    ${CMAKE_SOURCE_DIR}/tests/configuration)
target_link_libraries(print_configuration PRIVATE wsock32 trovanda_profile_win32)
