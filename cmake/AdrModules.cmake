# Folder-per-library helpers. Sources are globbed so that adding a file to a
# folder needs no edit here.

function(adr_module name)
  cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${name}/*/*.cpp)
  if(NOT srcs)
    # A folder without sources yet still gives a library, so others can link it.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(adr_${name} STATIC ${srcs})
  target_include_directories(adr_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(adr_${name} PUBLIC ${M_DEPENDS})
endfunction()

function(adr_app name)
  cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/apps/${name}/*.cpp)
  if(srcs)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${M_DEPENDS})
    if(TARGET CLI11::CLI11)
      target_link_libraries(${name} PRIVATE CLI11::CLI11)
    endif()
  endif()
endfunction()
