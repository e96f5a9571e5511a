# tonflasher_core: one static library with the JUCE modules and the project's
# own engine, panel and simulated device. The app, the tools and the tests link
# it, so JUCE compiles once per build.
#
# JUCE modules are INTERFACE targets whose sources compile into every target
# that links them. Linking them PRIVATE here compiles them into this library
# only; their include paths and definitions are re-exported PUBLIC so every
# consumer sees the same module configuration (or class layouts would differ).

set (TONFLASHER_JUCE_MODULES
    juce::juce_core
    juce::juce_cryptography
    juce::juce_events
    juce::juce_graphics
    juce::juce_data_structures
    juce::juce_gui_basics
    juce::juce_audio_basics
    juce::juce_audio_devices)

add_library (tonflasher_core STATIC)

target_link_libraries (tonflasher_core PRIVATE ${TONFLASHER_JUCE_MODULES})

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # System libpng/libjpeg: Debian's JUCE ships without its bundled copies.
    target_link_libraries (tonflasher_core PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
elseif (WIN32)
    # The same for the mingw cross build: libpng and libjpeg built by
    # scripts/windows-deps.sh, zlib from Debian's libz-mingw-w64-dev.
    # DirectWrite is not available with mingw.
    find_path (TONFLASHER_PNG_INCLUDE png.h REQUIRED)
    find_library (TONFLASHER_PNG_LIBRARY NAMES png png16 REQUIRED)
    find_library (TONFLASHER_JPEG_LIBRARY jpeg REQUIRED)
    find_library (TONFLASHER_ZLIB_LIBRARY z REQUIRED)
    target_include_directories (tonflasher_core PRIVATE ${TONFLASHER_PNG_INCLUDE})
    target_link_libraries (tonflasher_core PRIVATE ${TONFLASHER_PNG_LIBRARY} ${TONFLASHER_JPEG_LIBRARY} ${TONFLASHER_ZLIB_LIBRARY})
    target_compile_definitions (tonflasher_core PUBLIC JUCE_USE_DIRECTWRITE=0 JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
endif()

# An image's SHA-256 (rules/ImageChecksum.cpp) comes from libgcrypt, which
# uses the processor's SHA extensions: JUCE's own takes seconds for a large
# image. Linked statically into the Windows programs, which so still need no
# DLL besides Windows' own.
if (WIN32)
    find_library (TONFLASHER_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
    find_library (TONFLASHER_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
    target_link_libraries (tonflasher_core PRIVATE ${TONFLASHER_GCRYPT_LIBRARY} ${TONFLASHER_GPG_ERROR_LIBRARY} ws2_32)
else()
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (TONFLASHER_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
    target_link_libraries (tonflasher_core PRIVATE PkgConfig::TONFLASHER_GCRYPT)
endif()

# The window's face is one fontconfig says holds its Chinese texts (app/DefaultTypeface.cpp).
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules (TONFLASHER_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    target_link_libraries (tonflasher_core PRIVATE PkgConfig::TONFLASHER_FONTCONFIG)
endif()

# JUCE lists a folder's entries with readdir and takes each name as UTF-8 on
# trust: its core calls one that passes over names that are not
# (rules/FolderListing.cpp).
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    get_target_property (TONFLASHER_JUCE_CORE_SOURCES juce::juce_core INTERFACE_SOURCES)
    list (FILTER TONFLASHER_JUCE_CORE_SOURCES INCLUDE REGEX "/juce_core\\.cpp$")
    set_source_files_properties (${TONFLASHER_JUCE_CORE_SOURCES} TARGET_DIRECTORY tonflasher_core
        PROPERTIES COMPILE_DEFINITIONS readdir=tonflasherReaddir)
endif()

foreach (module IN LISTS TONFLASHER_JUCE_MODULES)
    target_include_directories (tonflasher_core PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions (tonflasher_core PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()

target_compile_definitions (tonflasher_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# The version is written once, in the root project(); everything takes it from there.
target_compile_definitions (tonflasher_core PUBLIC TONFLASHER_VERSION="${PROJECT_VERSION}")

target_include_directories (tonflasher_core PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features (tonflasher_core PUBLIC cxx_std_17)

# GCC 12 reports false -Wdangling-pointer warnings from JUCE's ListenerList in
# JUCE's own sources; the project's sources keep the full warning set below.
target_compile_options (tonflasher_core PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# Warnings for the project's own sources (not for JUCE's, which compile in the
# same library).
set (TONFLASHER_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Adds the project's sources of one folder to tonflasher_core with the warnings on.
function (tonflasher_core_sources)
    target_sources (tonflasher_core PRIVATE ${ARGN})
    set_source_files_properties (${ARGN} TARGET_DIRECTORY tonflasher_core
                                 PROPERTIES COMPILE_OPTIONS "${TONFLASHER_WARNINGS}")
endfunction()

# Warnings for executables built from the project's sources.
function (tonflasher_warnings target)
    target_compile_options (${target} PRIVATE ${TONFLASHER_WARNINGS})
endfunction()
