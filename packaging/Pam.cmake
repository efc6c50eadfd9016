# The PAM service of the lock's login password check, /etc/pam.d/tuikelo (packaging/pam/tuikelo):
# installed by `cmake --install` when the prefix is /usr, the system's own place (any other
# prefix leaves /etc alone, and the lock then finds no service and says so), and in the Debian
# package as a conffile, so that a local change to it survives an upgrade. Included where the
# package is set up, before CPack.
if(NOT TUIKELO_GUI)
  return()
endif()

set(TUIKELO_PAM_SERVICE ${CMAKE_CURRENT_LIST_DIR}/pam/tuikelo)
# Decided when installing, from the prefix given then (cmake --install --prefix); file(INSTALL)
# puts DESTDIR in front, as the package build does.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL DESTINATION \"/etc/pam.d\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES \"${TUIKELO_PAM_SERVICE}\")
  endif()
")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/pam/conffiles)
