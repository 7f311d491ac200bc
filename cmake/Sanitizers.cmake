# Instrumentation of every target, chosen when the build folder is configured:
#   -DSELVARIN_SANITIZE=address   AddressSanitizer and UndefinedBehaviorSanitizer; undefined
#                                 behaviour stops the program like a memory error does, so a test
#                                 cannot pass over it
#   -DSELVARIN_SANITIZE=thread    ThreadSanitizer
# The two cannot share a process, hence one value. Included before any target is declared, so the
# libraries, the tools and the tests are all built the same way.
set(SELVARIN_SANITIZE "" CACHE STRING "Sanitizer for every target: empty, address or thread")
set_property(CACHE SELVARIN_SANITIZE PROPERTY STRINGS "" address thread)

if(SELVARIN_SANITIZE STREQUAL "address")
    set(selvarin_sanitizer_flags
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(SELVARIN_SANITIZE STREQUAL "thread")
    set(selvarin_sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(SELVARIN_SANITIZE STREQUAL "")
    set(selvarin_sanitizer_flags)
else()
    message(FATAL_ERROR
        "SELVARIN_SANITIZE is \"${SELVARIN_SANITIZE}\"; use \"\", \"address\" or \"thread\"")
endif()

if(selvarin_sanitizer_flags)
    message(STATUS "Sanitizer for every target: ${SELVARIN_SANITIZE}")
    add_compile_options(${selvarin_sanitizer_flags})
    add_link_options(${selvarin_sanitizer_flags})
    # GCC's flow analysis over instrumented code takes the moved-from payload of an optional kept
    # in a coroutine frame for uninitialized; the uninstrumented build keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
