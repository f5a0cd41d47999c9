# What a user downloads, built by CPack from the install rules: on Windows a zip with the
# window, the command line, the simulated device and a short README; elsewhere a Debian
# package with the window (desktop entry and icons), the command line and the simulated device.
# script/package drives both.
set(CPACK_PACKAGE_NAME zelkora-flash)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelkora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Writes firmware images into ESP8266 boards over the local network")
set(CPACK_PACKAGE_CONTACT "Zelkora <support@zelkora.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/dist/;/\\\\.git/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zelkora-flash-${PROJECT_VERSION}-windows-x64)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-package-README.txt
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION
      "The window zelkora-flash, the command line zelkora-flash-cli and the simulated board ota-device-sim for trying runs without a board.")
endif()

include(CPack)
