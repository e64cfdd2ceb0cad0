# A benchmark builds the program's own layers with the program's own build description, in Release as the
# Debian package is built, so it measures the binary that ships. Add the layers with quelvar_add_layers().
set(QUELVAR_TESTS OFF)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/QuelvarBuild.cmake)
