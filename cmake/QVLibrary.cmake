# qv_add_library(NAME DIR [DEPS ...]): a static library of every source in DIR.
# Sources are globbed so that parts of a subsystem can be added without
# touching the build files; a folder without sources yet gives an interface
# library so that dependants still link.
function(qv_add_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()
