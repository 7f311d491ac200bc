# Qt for Windows cannot be built or run on the build machine, so the Qt adapters of the Windows
# platform layer (and the Qt-facing files of other layers with a Windows branch) are compiled by the cross compiler against the build machine's Qt headers, with
# -fsyntax-only: their types, calls and signals are checked, nothing is linked or run. Their
# plain-C++ cores are what the tests run under Wine.
set(SELVARIN_HOST_QT_HEADERS "" CACHE PATH
    "The build machine's Qt 6 headers, to check the Windows Qt adapters against (empty: skip)")
if(NOT SELVARIN_HOST_QT_HEADERS)
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ProgramIdentity.cmake)
set(qtAdapters
    src/platform/DefaultApplicationWindows.cpp
    src/platform/FileActivityWindows.cpp
    src/platform/FileKeyWindows.cpp
    src/platform/FolderWatcher.cpp
    src/platform/FolderWatcherWindows.cpp
    src/platform/NativeNamesWindows.cpp
    src/platform/StartAtLogon.cpp
    src/platform/TreeWalk.cpp
    src/records/PreferencesLock.cpp
    src/records/PrivateTemporaryFolder.cpp
    src/services/autoencryption/WatchingLock.cpp
)
set(checkFlags -std=c++20 -fsyntax-only -Wall -Wextra -DQT_CORE_LIB -DQT_CONCURRENT_LIB
    -isystem ${SELVARIN_HOST_QT_HEADERS} -isystem ${SELVARIN_HOST_QT_HEADERS}/QtCore
    -isystem ${SELVARIN_HOST_QT_HEADERS}/QtConcurrent
    -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_BINARY_DIR}/generated/identity)
if(SELVARIN_WARNINGS_AS_ERRORS)
    list(APPEND checkFlags -Werror)
endif()
set(stamps)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/qt-adapter-check)
foreach(adapter IN LISTS qtAdapters)
    get_filename_component(name ${adapter} NAME_WE)
    set(stamp ${CMAKE_BINARY_DIR}/qt-adapter-check/${name}.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_CXX_COMPILER} ${checkFlags} ${CMAKE_SOURCE_DIR}/${adapter}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${CMAKE_SOURCE_DIR}/${adapter}
        IMPLICIT_DEPENDS CXX ${CMAKE_SOURCE_DIR}/${adapter}
        COMMENT "Checking ${adapter} against Qt's headers"
        VERBATIM)
    list(APPEND stamps ${stamp})
endforeach()
add_custom_target(windows_qt_adapter_check ALL DEPENDS ${stamps})
