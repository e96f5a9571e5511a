# Use ccache when it is installed. JUCE's core uses __DATE__, and CI builds in
# another folder than a developer does, so both sloppiness settings are needed
# for the cache to hit at all.
find_program (TONFLASHER_CCACHE ccache)

if (TONFLASHER_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set (CMAKE_C_COMPILER_LAUNCHER   ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1 ${TONFLASHER_CCACHE})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1 ${TONFLASHER_CCACHE})
endif()
