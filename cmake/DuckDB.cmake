# DuckDB comes from scripts/setup as a prebuilt shared library with its C header.
set(SKV_DUCKDB_DIR ${CMAKE_SOURCE_DIR}/third_party/duckdb CACHE PATH "DuckDB install folder")
if(NOT EXISTS ${SKV_DUCKDB_DIR}/lib/libduckdb.so OR NOT EXISTS ${SKV_DUCKDB_DIR}/include/duckdb.h)
  message(FATAL_ERROR "DuckDB not found in ${SKV_DUCKDB_DIR}: run scripts/setup first")
endif()
add_library(DuckDB::duckdb SHARED IMPORTED GLOBAL)
set_target_properties(DuckDB::duckdb PROPERTIES
  IMPORTED_LOCATION ${SKV_DUCKDB_DIR}/lib/libduckdb.so
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${SKV_DUCKDB_DIR}/include
  INTERFACE_INCLUDE_DIRECTORIES ${SKV_DUCKDB_DIR}/include)
# The library sits beside every binary (RPATH $ORIGIN).
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
configure_file(${SKV_DUCKDB_DIR}/lib/libduckdb.so ${CMAKE_BINARY_DIR}/bin/libduckdb.so COPYONLY)
