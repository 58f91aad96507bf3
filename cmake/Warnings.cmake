# Warning flags for the project's own targets only (third-party headers are SYSTEM includes).
function(skv_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SKV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(SKV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis reports uninitialised reads inside the standard library (std::regex,
    # std::function) once sanitizer instrumentation is inlined; the sanitizers check this at run time.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# skv_add_library(name SOURCES...) — a static library of the project with our warning flags.
function(skv_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  skv_target_warnings(${name})
endfunction()
