# How Quelvar SQL is built: its language, warnings, optimisation and hardening flags, and the packages it uses.
# The top-level build, the Debian package (scripts/package) and every benchmark include this one file after
# project(), so a benchmark measures the binary that ships. Set QUELVAR_TESTS to OFF before including it to
# build without the tests (and without Qt Test).
#
# What it gives:
#   QUELVAR_ROOT                the checkout
#   quelvar_settings            an interface target every target of ours links: the include root, warnings,
#                               sanitizer and link options. The bottom layers link it PUBLIC, so all above do.
#   quelvar_add_layers(l ...)   adds the named layer folders (platform/core, ...), bottom up
#   Qt6::*, PkgConfig::SQLITE3, ISAL, LIBPQ, LIBMARIADB, ODBC, Firebird::fbclient, ZLIB::ZLIB, Threads::Threads,
#   and PkgConfig::FREEXL when the tests are built and it is installed.

include_guard(GLOBAL)
get_filename_component(QUELVAR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOMOC ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(QUELVAR_ASAN "Build with AddressSanitizer" OFF)
option(QUELVAR_TESTS "Build the tests" ON)

# The flags Debian builds its packages with, every hardening option on and no debug information (the package
# strips it anyway). Prepended as the package build always had them, so CMake's own -O3 still comes last.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  find_program(QUELVAR_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g
              DEB_CXXFLAGS_MAINT_STRIP=-g ${QUELVAR_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${QUELVAR_ROOT} OUTPUT_VARIABLE quelvar_deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(CMAKE_C_FLAGS "${quelvar_deb_CPPFLAGS} ${quelvar_deb_CFLAGS} ${CMAKE_C_FLAGS}")
  set(CMAKE_CXX_FLAGS "${quelvar_deb_CPPFLAGS} ${quelvar_deb_CXXFLAGS} ${CMAKE_CXX_FLAGS}")
  set(CMAKE_EXE_LINKER_FLAGS "${quelvar_deb_LDFLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
endif()

# With GCC every build but MinSizeRel is linked with the whole program in view. In Debug, so that two layers
# giving one name to two different types fail the build instead of sharing one definition at run time; in
# optimized builds for speed, since an export's per-cell path crosses the layers (data set, automation,
# spreadsheet) in many small calls. GCC then takes Qt's QHash copy for an allocation of 2^64 bytes, a size it
# cannot rule out; that link warning is about Qt's header, not this code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE MATCHES "^(Debug|Release|RelWithDebInfo)$")
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
endif()

add_library(quelvar_settings INTERFACE)
# Every source includes by path from the checkout: "platform/data/TQuery.h".
target_include_directories(quelvar_settings INTERFACE ${QUELVAR_ROOT})
target_compile_options(quelvar_settings INTERFACE -Wall -Wextra $<$<CONFIG:Debug>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_link_options(quelvar_settings INTERFACE
    $<$<CONFIG:Debug>:-Wodr -Werror=odr -Werror=lto-type-mismatch>
    $<$<CONFIG:Release,RelWithDebInfo>:-Wno-alloc-size-larger-than>)
endif()
if(QUELVAR_ASAN)
  target_compile_options(quelvar_settings INTERFACE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(quelvar_settings INTERFACE -fsanitize=address)
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Sql)
if(QUELVAR_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# ISA-L's igzip deflates the .xlsx parts.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(LIBMARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
# Firebird's client library ships no pkg-config file.
find_path(FBCLIENT_INCLUDE_DIR ibase.h REQUIRED)
find_library(FBCLIENT_LIBRARY fbclient REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES IMPORTED_LOCATION ${FBCLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FBCLIENT_INCLUDE_DIR})
if(QUELVAR_TESTS)
  pkg_check_modules(FREEXL IMPORTED_TARGET freexl)
endif()

# Where an installation puts things (packaging/); the window points to the installed example alias file.
include(GNUInstallDirs)
set(QUELVAR_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelvar-sql)

# Adds layer folders of the checkout, bottom up; a layer links only those below it.
macro(quelvar_add_layers)
  foreach(layer ${ARGN})
    add_subdirectory(${QUELVAR_ROOT}/${layer} ${layer})
  endforeach()
endmacro()
