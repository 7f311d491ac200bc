# The program's identity, shared by both programs, the desktop files and the package: the one
# version (project(... VERSION ...)) and the application id.
#
# The id names the launcher, the metainfo and the icon, and is the desktop file name the windows
# announce; it is the web address reversed. The organisation and application names set in main()
# are a different thing: they place the preferences file and must never change.
set(SELVARIN_APP_ID "app.selvarin.Selvarin" CACHE STRING
    "Reverse-DNS application id (launcher, metainfo, icon, desktop file name)")

configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramIdentity.h.in
               ${CMAKE_BINARY_DIR}/generated/identity/ProgramIdentity.h @ONLY)
add_library(selvarin_identity INTERFACE)
target_include_directories(selvarin_identity INTERFACE ${CMAKE_BINARY_DIR}/generated/identity)
