# myr_publish_folder(<target> <folder>)
#
# Publishes the headers of one source folder, and only that folder, to everything that links
# <target>. Sources include headers as "folder/name.h"; a folder is reachable through a
# directory of its own in the build tree that holds a single link to it, so a header of a layer
# that a target does not link is simply not found: the build, not habit, keeps the layers.
function(myr_publish_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
