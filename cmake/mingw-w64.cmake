# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads:
# JUCE's WaitableEvent needs std::condition_variable). Test programs run
# through wine. Libraries built for mingw by scripts/windows-deps.sh are found
# in TONFLASHER_MINGW_PREFIX.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{TONFLASHER_MINGW_PREFIX} ${TONFLASHER_MINGW_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set (CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# No mingw runtime DLLs next to the .exe.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
