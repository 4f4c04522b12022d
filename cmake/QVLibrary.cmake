# qv_add_library(NAME DIR [DEPS ...]): a static library of every source in DIR.
# Sources are globbed so that parts of a subsystem can be added without
# touching the build files.
function(qv_add_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS "${dir}/*.cpp")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
