# zl_programs_target(name dirs...): one target that builds every program and
# library of the program folder found under the given folders (targets whose
# output folder is the build's bin/), and nothing else: scripts/run.sh builds
# what the family runs without the tests and benchmarks.
function(zl_collect_programs out)
  set(_found "")
  foreach(_dir ${ARGN})
    if(NOT EXISTS ${_dir}/CMakeLists.txt)
      continue()
    endif()
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t ${_targets})
      get_target_property(_type ${_t} TYPE)
      get_target_property(_rt ${_t} RUNTIME_OUTPUT_DIRECTORY)
      get_target_property(_lt ${_t} LIBRARY_OUTPUT_DIRECTORY)
      set(_bin ${CMAKE_BINARY_DIR}/bin)
      if((_type STREQUAL "EXECUTABLE" AND (NOT _rt OR _rt STREQUAL _bin)) OR
         (_type STREQUAL "SHARED_LIBRARY" AND (NOT _lt OR _lt STREQUAL _bin)))
        list(APPEND _found ${_t})
      endif()
    endforeach()
    get_property(_subs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    if(_subs)
      zl_collect_programs(_more ${_subs})
      list(APPEND _found ${_more})
    endif()
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

function(zl_programs_target name)
  zl_collect_programs(_programs ${ARGN})
  add_custom_target(${name})
  if(_programs)
    add_dependencies(${name} ${_programs})
  endif()
endfunction()

# zl_program_folder_modes(): the programs refuse to start a program whose
# file, folder or way their group or others may write (another account of
# the group could put its own program there), so whatever umask the build
# runs under (002 for a desktop user, as CI runs it), the build's folders on
# the way to its program folders lose the group's and others' write bits at
# configure time, and every link runs under umask 022
# (cmake/LinkClosed.sh), so each program and library it writes has them
# off too. Call it before the targets are made.
function(zl_program_folder_modes)
  # peers-bin/noentry is a program folder too: the tests load the filter
  # library without its entry from there.
  set(_folders ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/peers-bin
               ${CMAKE_BINARY_DIR}/peers-bin/svcstate ${CMAKE_BINARY_DIR}/peers-bin/noentry)
  file(MAKE_DIRECTORY ${_folders})
  execute_process(COMMAND chmod go-w ${_folders} COMMAND_ERROR_IS_FATAL ANY)
  foreach(_lang C CXX)
    set(CMAKE_${_lang}_LINKER_LAUNCHER sh ${CMAKE_SOURCE_DIR}/cmake/LinkClosed.sh PARENT_SCOPE)
  endforeach()
endfunction()
