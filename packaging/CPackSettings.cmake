# The Debian package (scripts/package): what `cmake --install` puts in place,
# under /usr, with the dependencies read from the programs' shared libraries.
# The package needs no scripts of its own: dpkg's triggers of the icon theme,
# the MIME database and the menu pick up the files it installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME meshferry)
set(CPACK_PACKAGE_VENDOR "the meshferry developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter between XM meshes and ASE scenes, glTF and OBJ files")
# Wrapped by hand: the control file keeps the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION "meshferry converts 3-D meshes between the binary XM mesh files of
Xbox games and the ASCII Scene Export (ASE) text of 3ds Max, in batches,
for game modders who take meshes into a 3-D editor and bring them back.
It writes exactly the files the formats call for, refuses broken input
with a message that says what is wrong and where, and never leaves a
half-written file behind.

It comes with a window (meshferry-gui) for browsing and converting and a
command line (meshferry) for scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MESHFERRY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
