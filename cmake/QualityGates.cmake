# Checks beyond the unit tests: crash consistency and full file systems (tests/crash, part of the
# test run), and the libFuzzer targets (tests/fuzz, only on request because they need clang).
option(SELVARIN_BUILD_FUZZERS "Build the libFuzzer targets (clang, with SELVARIN_SANITIZE=address)"
       OFF)

if(SELVARIN_BUILD_TESTS)
    add_subdirectory(tests/crash)
endif()

if(SELVARIN_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzzers need clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    if(NOT SELVARIN_SANITIZE STREQUAL "address")
        message(FATAL_ERROR "The fuzzers need -DSELVARIN_SANITIZE=address: without it most memory "
                            "errors go unnoticed")
    endif()
    # Coverage feedback from the code under test; Qt and OpenSSL stay uninstrumented.
    foreach(library selvarin_engine selvarin_records)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
    add_subdirectory(tests/fuzz)
endif()
