# Packages made with CPack from the install rules (Install.cmake): a Debian
# package on Linux (`cpack -G DEB` in a Release build folder, as
# scripts/package.sh does). The Windows installer is made with NSIS by
# scripts/windows.sh, from the same install rules.
set (CPACK_PACKAGE_NAME tonflasher)
set (CPACK_PACKAGE_VENDOR "The Tonflasher developers")
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "write firmware into USB-MIDI musical devices over MIDI SysEx")
set (CPACK_PACKAGE_CONTACT "The Tonflasher developers <tonflasher@users.noreply.github.com>")
set (CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set (CPACK_STRIP_FILES ON)

set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the summary above; these lines follow it, paragraphs apart.
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tonflasher writes a firmware image into a USB-MIDI musical device over MIDI
System Exclusive messages: it finds the device among the MIDI ports, asks it
to identify itself, announces the image, waits while the device erases its
flash, then sends the image in acknowledged messages, with resends,
time-outs, a status line and a progress bar.

The package holds the window (tonflasher), the command-line tool
(tonflasher-cli) and a demo with a simulated device (tonflasher-demo).")

# Libraries the programs link are found by dpkg-shlibdeps; JUCE loads the X11
# libraries at run time (juce_linux_X11_Symbols.h), which dpkg cannot see, and
# the window's face is the Song face of fonts-arphic-gbsn00lp (a Traditional
# Chinese reader's is the Ming face of fonts-arphic-bsmi00lp).
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_DEPENDS
     "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, fonts-arphic-gbsn00lp")
set (CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxss1, fonts-arphic-bsmi00lp")

# Folders as Debian has them: 0755, owned by root.
set (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include (CPack)
