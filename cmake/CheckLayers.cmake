# Layers the build checks. Every library puts src/ on its include path, so the compiler would
# accept any header from anywhere; this check keeps the layers honest instead. A file of a
# folder may include `"X/..."` only when X is its own folder or when the folder's library
# reaches skv_X through its links:
#   - directly, by any link of the library itself (PUBLIC or PRIVATE), or
#   - transitively, through the PUBLIC/INTERFACE links of those libraries (what CMake itself
#     propagates as usage requirements). A PRIVATE link of a lower library does not count:
#     its headers are that library's own business.
# The check runs at configure time, so a new crossing fails the next configure (a fresh build,
# ./test, CI), naming the file, the include and the link that is missing.

# The skv_ libraries `target` reaches: its own links, then the interface links of each.
function(_skv_reachable_libraries target out_var)
  get_target_property(_direct ${target} LINK_LIBRARIES)
  if(NOT _direct)
    set(_direct "")
  endif()
  set(_seen "")
  set(_queue ${_direct})
  while(_queue)
    list(POP_FRONT _queue _lib)
    # $<LINK_ONLY:x> is a private link of a static library: linked, but not a usable header set.
    if(_lib MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(NOT _lib MATCHES "^skv_" OR NOT TARGET ${_lib} OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_iface ${_lib} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _queue ${_iface})
    endif()
  endwhile()
  set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

# skv_check_layers(FOLDERS <folder>=<target> ...): folders are relative to the source root; a
# folder that does not exist, or whose target is not part of this build, is skipped.
function(skv_check_layers)
  cmake_parse_arguments(L "" "" "FOLDERS" ${ARGN})
  # Folder names that are layers: every folder of src/, plus the tools beside it.
  file(GLOB _src_entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  set(_layers cli app)
  foreach(_e IN LISTS _src_entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${_e})
      list(APPEND _layers ${_e})
    endif()
  endforeach()

  set(_problems "")
  foreach(_pair IN LISTS L_FOLDERS)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _folder)
    list(GET _pair 1 _target)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder} OR NOT TARGET ${_target})
      continue()
    endif()
    get_filename_component(_own ${_folder} NAME)
    _skv_reachable_libraries(${_target} _reach)
    set(_allowed ${_own})
    foreach(_lib IN LISTS _reach)
      string(REGEX REPLACE "^skv_" "" _name ${_lib})
      list(APPEND _allowed ${_name})
    endforeach()

    file(GLOB_RECURSE _files ${CMAKE_SOURCE_DIR}/${_folder}/*.h ${CMAKE_SOURCE_DIR}/${_folder}/*.cpp)
    foreach(_file IN LISTS _files)
      file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
      foreach(_line IN LISTS _includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*$" "\\1" _layer "${_line}")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*(\"[^\"]*\").*$" "\\1" _header "${_line}")
        if(NOT _layer IN_LIST _layers OR _layer IN_LIST _allowed)
          continue()
        endif()
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_file})
        string(APPEND _problems "\n  ${_rel}: #include ${_header} needs ${_target} to link skv_${_layer}")
      endforeach()
    endforeach()
  endforeach()

  if(_problems)
    message(FATAL_ERROR "Include crosses a layer its library does not link "
                        "(link the library, or move the header down to a layer both reach):${_problems}")
  endif()
endfunction()
