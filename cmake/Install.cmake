# What `cmake --install` puts under the prefix: both programs, the launcher, the icon, the
# AppStream metainfo, the manual pages and the bash completion. The launcher, metainfo and icon
# are named by the application id (cmake/ProgramIdentity.cmake).
include(GNUInstallDirs)

install(TARGETS selvarin selvarin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(selvarin_data_dir ${PROJECT_SOURCE_DIR}/data)
set(selvarin_generated_data ${CMAKE_BINARY_DIR}/generated/data)

configure_file(${selvarin_data_dir}/selvarin.desktop.in
               ${selvarin_generated_data}/${SELVARIN_APP_ID}.desktop @ONLY)
install(FILES ${selvarin_generated_data}/${SELVARIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(${selvarin_data_dir}/selvarin.metainfo.xml.in
               ${selvarin_generated_data}/${SELVARIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${selvarin_generated_data}/${SELVARIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/selvarin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${SELVARIN_APP_ID}.svg)

install(FILES ${selvarin_data_dir}/completion/selvarin-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME selvarin-cli)

# Manual pages, compressed as Debian installs them (-n: no name or time stamp in the archive).
find_program(SELVARIN_GZIP gzip REQUIRED)
set(selvarin_manual_pages)
foreach(page selvarin selvarin-cli)
    configure_file(${selvarin_data_dir}/man/${page}.1.in ${selvarin_generated_data}/${page}.1 @ONLY)
    add_custom_command(
        OUTPUT ${selvarin_generated_data}/${page}.1.gz
        COMMAND ${SELVARIN_GZIP} -9nf --keep ${selvarin_generated_data}/${page}.1
        DEPENDS ${selvarin_generated_data}/${page}.1
        COMMENT "Compressing the manual page ${page}(1)")
    list(APPEND selvarin_manual_pages ${selvarin_generated_data}/${page}.1.gz)
endforeach()
add_custom_target(selvarin_manual_pages ALL DEPENDS ${selvarin_manual_pages})
install(FILES ${selvarin_manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
