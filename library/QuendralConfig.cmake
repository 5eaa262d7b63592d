# find_package(Quendral 1.0 CONFIG): Quendral::reader, the shared library,
# and Quendral::reader_static, the static one, each with its headers.
include(${CMAKE_CURRENT_LIST_DIR}/QuendralTargets.cmake)
