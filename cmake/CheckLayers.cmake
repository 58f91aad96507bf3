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
# skv_check_layers(FOLDERS <folder>=<target> ...): folders are relative to the source root; a
# folder that does not exist, or whose target is not part of this build, is skipped. A folder
# may sit inside another (src/ui/charts in src/ui, cli/plot in cli): its files belong to its
# own target, and an include of "ui/charts/..." names the inner library, not the outer one.
function(skv_check_layers)
  cmake_parse_arguments(L "" "" "FOLDERS" ${ARGN})
  # Include prefixes that are layers ("ui/charts", "polar", "cli") and their targets.
  set(_prefixes "")
  set(_folders "")
  foreach(_pair IN LISTS L_FOLDERS)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _folder)
    list(GET _pair 1 _target)
    string(REGEX REPLACE "^src/" "" _prefix ${_folder})
    list(APPEND _prefixes ${_prefix})
    list(APPEND _folders ${_folder})
    set(_target_of_${_prefix} ${_target})
  endforeach()
  # Every folder of src/ is a layer even before it has a library (its includes are then wrong).
  file(GLOB _src_entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*)
  foreach(_e IN LISTS _src_entries)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${_e} AND NOT _e IN_LIST _prefixes)
      list(APPEND _prefixes ${_e})
      set(_target_of_${_e} skv_${_e})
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
    _skv_reachable_libraries(${_target} _reach)
    list(APPEND _reach ${_target})

    file(GLOB_RECURSE _files ${CMAKE_SOURCE_DIR}/${_folder}/*.h ${CMAKE_SOURCE_DIR}/${_folder}/*.cpp)
    foreach(_file IN LISTS _files)
      # Files of a folder nested inside this one are checked against the nested folder's target.
      set(_nested FALSE)
      foreach(_other IN LISTS _folders)
        if(NOT _other STREQUAL _folder AND _other MATCHES "^${_folder}/" AND _file MATCHES "^${CMAKE_SOURCE_DIR}/${_other}/")
          set(_nested TRUE)
        endif()
      endforeach()
      if(_nested)
        continue()
      endif()
      file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
      foreach(_line IN LISTS _includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" _path "${_line}")
        # The longest layer prefix of the included path names the library it belongs to.
        set(_best "")
        foreach(_p IN LISTS _prefixes)
          string(LENGTH "${_p}" _plen)
          string(LENGTH "${_best}" _blen)
          if(_path MATCHES "^${_p}/" AND _plen GREATER _blen)
            set(_best ${_p})
          endif()
        endforeach()
        if(_best STREQUAL "")
          continue()
        endif()
        set(_needed ${_target_of_${_best}})
        if(_needed IN_LIST _reach)
          continue()
        endif()
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_file})
        string(APPEND _problems "\n  ${_rel}: #include \"${_path}\" needs ${_target} to link ${_needed}")
      endforeach()
    endforeach()
  endforeach()

  if(_problems)
    message(FATAL_ERROR "Include crosses a layer its library does not link "
                        "(link the library, or move the header down to a layer both reach):${_problems}")
  endif()
endfunction()
