# Each layer's headers are reachable only through its include scope: a folder
# in the build tree that holds links to the headers of the layer's own folder
# (not of its sub-folders, which are layers of their own) under the layer's
# path, so that `#include "pc/bus.h"` finds pc/bus.h and nothing finds a
# header of a layer the target does not link. No target has the whole source
# tree on its include path; tests/architecture checks every #include against
# the table of layers in docs/architecture.md.
set(QA_SCOPES_DIR ${CMAKE_BINARY_DIR}/include-scopes)

# qa_layer_scope(TARGET FOLDER [PRIVATE]): TARGET publishes the scope of
# FOLDER (PUBLIC for a library, PRIVATE for an executable or when asked).
function(qa_layer_scope target folder)
  string(REPLACE "/" "_" name "${folder}")
  set(root ${QA_SCOPES_DIR}/${name})
  get_property(made GLOBAL PROPERTY qa_layer_scope_${name})
  if(NOT made)
    # Made anew at each configure, so that a removed header is gone from it too.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
         ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header ${headers})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header}
           SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY qa_layer_scope_${name} TRUE)
  endif()
  get_target_property(type ${target} TYPE)
  if(ARGV2 STREQUAL "PRIVATE" OR type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The scope of a whole folder tree at once (tests/), for the targets of a
# directory: its files may include each other's headers by their paths.
function(qa_folder_scope folder)
  set(root ${QA_SCOPES_DIR}/${folder}-tree)
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  include_directories(${root})
endfunction()
