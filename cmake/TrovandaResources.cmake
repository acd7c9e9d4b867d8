# trovanda_add_resources(TARGET script.rc)
#
# Links the dialog templates and icons of a resource script into TARGET, so that CreateDialog,
# FindResource and LoadIcon find them by TARGET's own instance handle:
#   - Windows build: the script is one more source of TARGET, compiled by windres.
#   - POSIX build: trovanda-rc (platform/resource_script) reads the script at build time and
#     writes C++ that registers the resources when TARGET is loaded; the build fails with the
#     script's file, line and what was expected when it holds something the reader does not
#     know. Included headers and icon files are dependencies: touching one rebuilds.
# The script is the same for both builds. Paths are relative to the calling CMakeLists.txt. Its
# quoted includes are found beside it, in TARGET's include folders (protocol/resource_ids.h) and
# among the headers the build makes (trovanda_version.h).
#
#   add_library(trovan2 SHARED ...)
#   trovanda_add_resources(trovan2 trovan2.rc)
function(trovanda_add_resources target script)
    get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(WIN32)
        target_sources(${target} PRIVATE ${script_path})
        return()
    endif()
    get_filename_component(script_name ${script} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_${script_name}_resources.cpp)
    # The target's include folders, as windres gets them in the Windows build.
    set(include_dirs $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set(include_options "$<$<BOOL:${include_dirs}>:-I$<JOIN:${include_dirs},$<SEMICOLON>-I>>")
    add_custom_command(OUTPUT ${generated}
        COMMAND trovanda-rc -I ${TROVANDA_GENERATED_INCLUDE_DIR} ${include_options} ${script_path}
            ${generated} ${generated}.d
        DEPENDS ${script_path} trovanda-rc
        DEPFILE ${generated}.d
        COMMENT "Reading resource script ${script}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
    target_sources(${target} PRIVATE ${generated})
    target_link_libraries(${target} PRIVATE trovanda_platform)
endfunction()
