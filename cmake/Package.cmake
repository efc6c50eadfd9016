# The Debian package (cpack -G DEB): the installed tree under /usr. Its dependencies are the
# run-time libraries that dpkg-shlibdeps finds in the programs and the module, plus what Qt
# loads by name at run time.
set(CPACK_PACKAGE_NAME tuikelo)
set(CPACK_PACKAGE_VENDOR "Tuikelo")
# The project has no mail host of its own: a name under the reserved .invalid domain says so.
set(CPACK_PACKAGE_CONTACT "Tuikelo developers <tuikelo@tuikelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo-slideshow screen saver for X11")
# Lines of the package's long description, as they stand in its control file.
set(CPACK_PACKAGE_DESCRIPTION [[
Shows your pictures full screen over a colour of your choice, one at a time
or rotating through five frames, with a looping sound, until a key or the
pointer ends it (after a password when one is set). A Finnish setup dialog
edits the picture and sound lists. Runs alone, from xss-lock or xautolock,
or as an XScreenSaver display mode. Pictures are read by its own library:
BMP, JPEG, PNG, PCX, Targa, PBM/PGM/PPM, TIFF, WebP, HEIF/HEIC, AVIF and
JPEG XL.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The X11 platform plugin is loaded by name, so no library dependency shows it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Finnish labels in Qt's standard dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xss-lock | xautolock")
include(${PROJECT_SOURCE_DIR}/packaging/Pam.cmake)
# No ldconfig calls for the private module (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebWithoutLdconfig.cmake)
include(CPack)
