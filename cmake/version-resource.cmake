# qv_version_resource(TARGET DESCRIPTION): gives a Windows target of the build its version
# resource, made from res/file-version.rc.in with the project's version, publisher and copyright
# (res/version.h) and the target's own file name and description. The program's own resource
# script, res/quorvel.rc, carries the same fields.
function(qv_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    set(QV_FILE_TYPE VFT_DLL)
    set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
  else()
    set(QV_FILE_TYPE VFT_APP)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(QV_FILE_DESCRIPTION "${description}")
  set(QV_INTERNAL_NAME ${target})
  set(QV_ORIGINAL_FILENAME ${target}${suffix})
  set(rc ${CMAKE_BINARY_DIR}/gen/res/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/res/file-version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # "res/version.h" lies in <build>/gen, which only the resource script is given.
  set_source_files_properties(${rc} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/gen
                              OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/gen/res/version.h)
endfunction()
