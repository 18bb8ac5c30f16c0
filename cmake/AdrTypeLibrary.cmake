# The type library of the COM face: widl (Debian's mingw-w64-tools) compiles
# the IDL with the automation's IDL files from libwine-dev and Wine's
# stdole2.tlb, into a header, the GUIDs and the .tlb that the server embeds.

find_program(ADR_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
find_path(ADR_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ADR_WINE_TLB_DIR stdole2.tlb
          PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# adr_type_library(<target> <idl> [PREDECLARED]): compiles <idl> into
# <name>.h and <name>.tlb in the build tree (ADR_TYPELIB_DIR); <target> gets
# that folder as an include folder (so do the programs that link it).
# PREDECLARED marks the library's classes as predeclared instances, which
# widl's IDL cannot say (cmake/typelib_predeclid.py sets the flag in the .tlb).
function(adr_type_library target idl)
  cmake_parse_arguments(T "PREDECLARED" "" "" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/typelib)
  set(mark)
  if(T_PREDECLARED)
    set(mark COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/typelib_predeclid.py
             ${out}/${name}.tlb)
  endif()
  add_custom_command(
    OUTPUT ${out}/${name}.h ${out}/${name}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${ADR_WIDL} --win64 -I${ADR_WINE_IDL_DIR} -L${ADR_WINE_TLB_DIR}
            -h -H ${out}/${name}.h -t -T ${out}/${name}.tlb ${idl}
    ${mark}
    DEPENDS ${idl} ${PROJECT_SOURCE_DIR}/cmake/typelib_predeclid.py
    COMMENT "Compiling the type library ${name}"
    VERBATIM)
  add_custom_target(${name}_typelib DEPENDS ${out}/${name}.h ${out}/${name}.tlb)
  add_dependencies(${target} ${name}_typelib)
  target_include_directories(${target} PUBLIC ${out})
  set(ADR_TYPELIB_DIR ${out} PARENT_SCOPE)
endfunction()
