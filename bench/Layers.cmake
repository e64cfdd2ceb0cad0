# What a benchmark build shares with the program: its language settings, its packages and its layers, built in
# Release from the checkout. quelvar_bench_layers(layer ...) adds the named layers, bottom up.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_AUTOMOC ON)
add_compile_options(-Wall -Wextra)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Sql Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
# The window's layer points at the installed example alias file.
include(GNUInstallDirs)
set(QUELVAR_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelvar-sql)
pkg_check_modules(LIBMARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
find_path(FBCLIENT_INCLUDE_DIR ibase.h REQUIRED)
find_library(FBCLIENT_LIBRARY fbclient REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES IMPORTED_LOCATION ${FBCLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FBCLIENT_INCLUDE_DIR})
get_filename_component(QUELVAR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include_directories(${QUELVAR_ROOT})

macro(quelvar_bench_layers)
  foreach(layer ${ARGN})
    add_subdirectory(${QUELVAR_ROOT}/${layer} ${layer})
  endforeach()
endmacro()
