# TONFLASHER_SANITIZE=address  -> AddressSanitizer + UndefinedBehaviorSanitizer
# TONFLASHER_SANITIZE=thread   -> ThreadSanitizer
# Applied to everything, JUCE included, so that both sides of every call are instrumented.
set (TONFLASHER_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if (TONFLASHER_SANITIZE STREQUAL "address")
    add_compile_options (-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
elseif (TONFLASHER_SANITIZE STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (NOT TONFLASHER_SANITIZE STREQUAL "")
    message (FATAL_ERROR "TONFLASHER_SANITIZE must be empty, address or thread")
endif()

# TONFLASHER_FUZZ=ON builds the libFuzzer targets of tests/fuzz (needs clang).
# Everything is instrumented for coverage, AddressSanitizer and UBSan.
option (TONFLASHER_FUZZ "Build the libFuzzer targets (clang)" OFF)

if (TONFLASHER_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message (FATAL_ERROR "TONFLASHER_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()

    add_compile_options (-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
endif()
