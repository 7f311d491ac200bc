# The engine and the platform layer's plain-C++ cores with their tests, without Qt. On Windows
# the engine's cryptography comes from the system (CNG) and GoogleTest is built from source.
if(NOT WIN32)
    find_package(OpenSSL 3.0 REQUIRED)
endif()
add_subdirectory(src/engine)
add_subdirectory(src/platform)
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsQtAdapterCheck.cmake)
endif()

if(SELVARIN_BUILD_TESTS)
    find_package(GTest 1.12 QUIET)
    if(NOT GTest_FOUND)
        set(SELVARIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
            "GoogleTest sources, built with the project when no installed GoogleTest is found")
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
        add_subdirectory(${SELVARIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        # GoogleTest's own build names its targets GTest::gtest and GTest::gtest_main too.
        if(NOT TARGET GTest::gtest_main)
            add_library(GTest::gtest_main ALIAS gtest_main)
        endif()
    endif()
    enable_testing()
    add_subdirectory(tests/portable)
endif()
