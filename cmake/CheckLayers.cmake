# Layers the build checks. Every library puts src/ on its include path, so the compiler would
# accept any header from anywhere, and CMake would accept any link; this check keeps the layers
# honest instead. The layers form one ordered list, lowest first (the top CMakeLists: the service
# modules, then the chart renderers, the user interface, the launchers, the command-line tools).
#   1. A library links only libraries of layers listed before its own: no upward link, no cycle.
#   2. A file of a layer's folder may include `"X/..."` only when X is its own folder or when its
#      library reaches skv_X:
#        - directly, by any link of the library itself (PUBLIC or PRIVATE), or
#        - transitively, through the PUBLIC/INTERFACE links of those libraries (what CMake itself
#          propagates as usage requirements). A PRIVATE link of a lower library does not count:
#          its headers are that library's own business.
#   3. A header may include only what the library's PUBLIC links reach: whoever includes the
#      header gets those include paths and libraries from the link, and nothing else.
#   4. A PUBLIC link is one a header needs: a library linked PUBLIC whose headers none of the
#      layer's headers include is linked PRIVATE, so that it stays out of every user's reach.
# The check runs at configure time, so a new crossing fails the next configure (a fresh build,
# ./test, CI), naming the file, the include or the link at fault.

# The library of a module folder under src/: skv_ and the folder, "/" written "_"
# (core → skv_core, polar/model → skv_polar_model).
function(skv_module_target module out_var)
  string(REPLACE "/" "_" _name "${module}")
  set(${out_var} skv_${_name} PARENT_SCOPE)
endfunction()

# The skv_ libraries a link list names, private links of a static library ($<LINK_ONLY:x>)
# included when with_private is set.
function(_skv_linked_libraries links with_private out_var)
  set(_out "")
  foreach(_lib IN LISTS links)
    if(_lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      if(NOT with_private)
        continue()
      endif()
      set(_lib ${CMAKE_MATCH_1})
    endif()
    if(_lib MATCHES "^skv_" AND NOT _lib IN_LIST _out)
      list(APPEND _out ${_lib})
    endif()
  endforeach()
  set(${out_var} ${_out} PARENT_SCOPE)
endfunction()

# The skv_ libraries `target` reaches: its own links (all of them, or with public_only only its
# PUBLIC/INTERFACE ones), then the interface links of each, transitively.
function(_skv_reachable_libraries target public_only out_var)
  if(public_only)
    get_target_property(_direct ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(_direct ${target} LINK_LIBRARIES)
  endif()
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

# Everything a link of `target` brings into a program: its links, private ones included, and
# theirs, transitively through the skv_ libraries.
function(skv_linked_closure target out_var)
  set(_seen "")
  get_target_property(_queue ${target} LINK_LIBRARIES)
  if(NOT _queue)
    set(_queue "")
  endif()
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(_lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(_lib ${CMAKE_MATCH_1})
    endif()
    if(_lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    if(_lib MATCHES "^skv_" AND TARGET ${_lib})
      get_target_property(_iface ${_lib} INTERFACE_LINK_LIBRARIES)
      if(_iface)
        list(APPEND _queue ${_iface})
      endif()
    endif()
  endwhile()
  set(${out_var} ${_seen} PARENT_SCOPE)
endfunction()

# skv_check_layers(LAYERS <folder>=<target> ...): the layers in order, lowest first; folders are
# relative to the source root. A folder that does not exist, or whose target is not part of this
# build, is skipped. A folder may sit inside another (src/polar/model in src/polar, src/ui/charts
# in src/ui, cli/plot in cli): its files belong to its own target, and an include of
# "polar/model/..." names the inner library, not the outer one.
function(skv_check_layers)
  cmake_parse_arguments(L "" "" "LAYERS" ${ARGN})
  # Include prefixes that are layers ("ui/charts", "polar", "cli") and their targets; the rank
  # of each target in the order.
  set(_prefixes "")
  set(_folders "")
  set(_ranked "")
  foreach(_pair IN LISTS L_LAYERS)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _folder)
    list(GET _pair 1 _target)
    string(REGEX REPLACE "^src/" "" _prefix ${_folder})
    list(APPEND _prefixes ${_prefix})
    list(APPEND _folders ${_folder})
    list(APPEND _ranked ${_target})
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

  set(_link_problems "")
  set(_problems "")
  foreach(_pair IN LISTS L_LAYERS)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _folder)
    list(GET _pair 1 _target)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${_folder} OR NOT TARGET ${_target})
      continue()
    endif()

    # 1. Links go down the order only.
    list(FIND _ranked ${_target} _rank)
    get_target_property(_links ${_target} LINK_LIBRARIES)
    get_target_property(_iface_links ${_target} INTERFACE_LINK_LIBRARIES)
    _skv_linked_libraries("${_links};${_iface_links}" TRUE _linked)
    foreach(_lib IN LISTS _linked)
      list(FIND _ranked ${_lib} _lib_rank)
      if(_lib_rank EQUAL -1)
        string(APPEND _link_problems "\n  ${_target} links ${_lib}, which is not in the ordered list of layers")
      elseif(NOT _lib_rank LESS _rank)
        string(APPEND _link_problems
               "\n  ${_target} links ${_lib}, a layer at or above its own (${_lib} comes after ${_target} in the order)")
      endif()
    endforeach()

    _skv_reachable_libraries(${_target} FALSE _reach)
    list(APPEND _reach ${_target})
    _skv_reachable_libraries(${_target} TRUE _public_reach)
    list(APPEND _public_reach ${_target})
    _skv_linked_libraries("${_iface_links}" FALSE _public_links)
    set(_header_needs "")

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
      set(_is_header FALSE)
      if(_file MATCHES "\\.h$")
        set(_is_header TRUE)
      endif()
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_file})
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
        # 2. Any file: a link must reach the library.
        if(NOT _needed IN_LIST _reach)
          string(APPEND _problems "\n  ${_rel}: #include \"${_path}\" needs ${_target} to link ${_needed}")
          continue()
        endif()
        if(NOT _is_header)
          continue()
        endif()
        list(APPEND _header_needs ${_needed})
        # 3. A header: a PUBLIC link must reach it.
        if(NOT _needed IN_LIST _public_reach)
          string(APPEND _problems
                 "\n  ${_rel}: header includes \"${_path}\", so ${_target} must link ${_needed} PUBLIC")
        endif()
      endforeach()
    endforeach()

    # 4. Every PUBLIC link is one a header of the layer includes.
    foreach(_lib IN LISTS _public_links)
      if(NOT _lib IN_LIST _header_needs)
        string(APPEND _problems
               "\n  ${_target} links ${_lib} PUBLIC, but no header of ${_folder} includes its headers: link it PRIVATE")
      endif()
    endforeach()
  endforeach()

  set(_report "")
  if(_link_problems)
    string(APPEND _report "A library links a layer that is not below its own "
                          "(move the shared code down to a layer both may link):${_link_problems}\n")
  endif()
  if(_problems)
    string(APPEND _report "Includes and links disagree (link the library, PUBLIC when a header includes it "
                          "and PRIVATE otherwise, or move the header down to a layer both reach):${_problems}\n")
  endif()
  if(_report)
    message(FATAL_ERROR "${_report}")
  endif()
endfunction()
