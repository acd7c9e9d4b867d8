# The Windows build's programs of the client tests, included by tests/windows: two stand-ins for
# ctl3d.dll (one lacking Ctl3dRegister). The tests copy one of them beside the plug-in's run as
# ctl3d.dll.
set(stand_in ${CMAKE_SOURCE_DIR}/tests/client/ctl3d_stand_in.cpp)
add_library(ctl3d_stand_in SHARED ${stand_in} ${CMAKE_SOURCE_DIR}/tests/client/ctl3d_stand_in.def)
add_library(ctl3d_stand_in_without_register SHARED ${stand_in}
    ${CMAKE_SOURCE_DIR}/tests/client/ctl3d_stand_in_without_register.def)
target_compile_definitions(ctl3d_stand_in_without_register PRIVATE CTL3D_WITHOUT_REGISTER)
foreach(library ctl3d_stand_in ctl3d_stand_in_without_register)
    set_target_properties(${library} PROPERTIES PREFIX "" LINK_FLAGS "-Wl,--enable-stdcall-fixup")
endforeach()
