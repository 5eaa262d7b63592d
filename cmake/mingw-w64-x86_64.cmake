# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which std::thread and GoogleTest need). Tests run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quendral_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quendral_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quendral_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${quendral_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${quendral_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start the test programs through Wine.
find_program(QUENDRAL_WINE NAMES wine wine64)
if(QUENDRAL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDRAL_WINE})
endif()
