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
