# What `cmake --install` puts into the prefix, and so what the packages carry:
# the application, the demo and tonflasher-cli, and on Linux a desktop entry,
# the icon in the hicolor theme, AppStream metadata, a man page generated from
# --help, the bash completion generated from the same declarations, and the
# copyright and changelog files. Nothing of
# the tests, the benchmark or the build tree.
include (GNUInstallDirs)

if (WIN32)
    install (PROGRAMS $<TARGET_FILE:Tonflasher> $<TARGET_FILE:TonflasherDemo> DESTINATION ${CMAKE_INSTALL_BINDIR})
    install (TARGETS tonflasher-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install (FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
    return()
endif()

set (TONFLASHER_APP_ID io.github.tonflasher.Tonflasher)
set (packagingDir ${PROJECT_SOURCE_DIR}/packaging/linux)
set (generatedDir ${PROJECT_BINARY_DIR}/packaging)

# Programs get lower-case names, as commands on Linux do.
install (PROGRAMS $<TARGET_FILE:Tonflasher> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tonflasher)
install (PROGRAMS $<TARGET_FILE:TonflasherDemo> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tonflasher-demo)
install (TARGETS tonflasher-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# install (PROGRAMS) does not strip: a stripping install (cmake --install
# --strip, or a package) strips the two renamed programs here.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (program tonflasher tonflasher-demo)
            execute_process (COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
        endforeach()
    endif()")

# A manual for the window; the demo's is the same page.
configure_file (${packagingDir}/tonflasher.1.in ${generatedDir}/tonflasher.1 @ONLY)
add_custom_command (OUTPUT ${generatedDir}/tonflasher.1.gz
                    COMMAND gzip -9nc ${generatedDir}/tonflasher.1 > ${generatedDir}/tonflasher.1.gz
                    COMMAND ${CMAKE_COMMAND} -E create_symlink tonflasher.1.gz ${generatedDir}/tonflasher-demo.1.gz
                    DEPENDS ${generatedDir}/tonflasher.1)
add_custom_target (tonflasher-window-man ALL DEPENDS ${generatedDir}/tonflasher.1.gz)
install (FILES ${generatedDir}/tonflasher.1.gz ${generatedDir}/tonflasher-demo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install (FILES ${packagingDir}/${TONFLASHER_APP_ID}.desktop ${packagingDir}/io.github.tonflasher.TonflasherDemo.desktop
         DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file (${packagingDir}/${TONFLASHER_APP_ID}.metainfo.xml.in ${generatedDir}/${TONFLASHER_APP_ID}.metainfo.xml @ONLY)
install (FILES ${generatedDir}/${TONFLASHER_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install (FILES ${PROJECT_SOURCE_DIR}/app/icons/tonflasher.svg
         DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TONFLASHER_APP_ID}.svg)

# Made at build time from the command line's own declarations (cli/CMakeLists.txt).
install (FILES ${TONFLASHER_COMPLETION}
         DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tonflasher-cli)

# Debian keeps these under the package's name.
set (docDir ${CMAKE_INSTALL_DATADIR}/doc/tonflasher)
configure_file (${packagingDir}/changelog.in ${generatedDir}/changelog @ONLY)
add_custom_command (OUTPUT ${generatedDir}/changelog.gz
                    COMMAND gzip -9nc ${generatedDir}/changelog > ${generatedDir}/changelog.gz
                    DEPENDS ${generatedDir}/changelog)
add_custom_target (tonflasher-changelog ALL DEPENDS ${generatedDir}/changelog.gz)
install (FILES ${packagingDir}/copyright ${generatedDir}/changelog.gz DESTINATION ${docDir})

# The PNG sizes application menus ask for, drawn from the SVG.
find_program (TONFLASHER_RSVG_CONVERT rsvg-convert)

if (TONFLASHER_RSVG_CONVERT)
    set (pngIcons)

    foreach (size 16 24 32 48 64 128 256)
        set (png ${generatedDir}/icons/${size}/${TONFLASHER_APP_ID}.png)
        add_custom_command (OUTPUT ${png}
                            COMMAND ${CMAKE_COMMAND} -E make_directory ${generatedDir}/icons/${size}
                            COMMAND ${TONFLASHER_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/app/icons/tonflasher.svg
                            DEPENDS ${PROJECT_SOURCE_DIR}/app/icons/tonflasher.svg)
        install (FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        list (APPEND pngIcons ${png})
    endforeach()

    add_custom_target (tonflasher-icons ALL DEPENDS ${pngIcons})
else()
    message (STATUS "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
endif()

# The man page, made from --help at build time so the two cannot drift.
find_program (TONFLASHER_HELP2MAN help2man)

if (TONFLASHER_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    set (manPage ${generatedDir}/tonflasher-cli.1)
    add_custom_command (OUTPUT ${manPage}.gz
                        COMMAND ${TONFLASHER_HELP2MAN} --no-info --section 1 --source "Tonflasher ${PROJECT_VERSION}"
                                --name "write a firmware image into a USB-MIDI device over MIDI System Exclusive"
                                --output ${manPage} $<TARGET_FILE:tonflasher-cli>
                        COMMAND gzip -9nf ${manPage}
                        DEPENDS tonflasher-cli)
    add_custom_target (tonflasher-man ALL DEPENDS ${manPage}.gz)
    install (FILES ${manPage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message (STATUS "help2man not found: the man page of tonflasher-cli is not built")
endif()
