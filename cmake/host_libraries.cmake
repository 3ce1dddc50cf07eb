# Shared libraries a program may load by name when it first needs them
# rather than have the dynamic loader map and relocate them at every start.

# qa_soname(VAR LIBRARY FALLBACK): VAR is the shared-object name LIBRARY (a
# path to a shared library or a link to one) is loaded as, from its dynamic
# section; FALLBACK when it has none to read.
function(qa_soname var library fallback)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers ERROR_QUIET)
  if(headers MATCHES "SONAME +([^ \n]+)")
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${var} ${fallback} PARENT_SCOPE)
  endif()
endfunction()

# qa_linked_or_loaded(VAR LINKED LOADED): VAR names, for the executable being
# linked, LOADED when it has the property QA_LOADS_HOST_LIBRARIES set (it
# loads the library by name on first use) and LINKED otherwise.
function(qa_linked_or_loaded var linked loaded)
  set(${var} "$<IF:$<BOOL:$<TARGET_PROPERTY:QA_LOADS_HOST_LIBRARIES>>,${loaded},${linked}>"
      PARENT_SCOPE)
endfunction()
