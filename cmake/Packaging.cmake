# What a user downloads, built by CPack from the install rules: on Windows a zip with the
# window, the command line, the simulated device and a short README, and an installer of the
# same files; elsewhere a Debian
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
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME zelkora-flash-${PROJECT_VERSION}-windows-x64)
  # The installer is named apart from the zip: zelkora-flash-VERSION-setup.exe.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_generator_options.cmake.in
                 ${CMAKE_BINARY_DIR}/cpack_generator_options.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_generator_options.cmake)
  # The project's copy of CPack's NSIS template: a 64-bit installer.
  set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  set(CPACK_NSIS_PACKAGE_NAME "Zelkora ESP8266 Flash")
  set(CPACK_NSIS_DISPLAY_NAME "Zelkora ESP8266 Flash ${PROJECT_VERSION}")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zelkora Flash")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Zelkora Flash")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/src/win32_window/zelkora-flash.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/src/win32_window/zelkora-flash.ico)
  # The programs' folder within the install folder: its top in the downloads, bin otherwise.
  # CPack writes these values into its configuration as they are, where a backslash is read
  # once more: the icon's doubles it.
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_INSTALL_BINDIR STREQUAL ".")
    set(ZF_NSIS_PROGRAM_DIR "$INSTDIR")
    set(CPACK_NSIS_INSTALLED_ICON_NAME zelkora-flash.exe)
  else()
    string(REPLACE "/" "\\" ZF_NSIS_PROGRAM_DIR "$INSTDIR/${CMAKE_INSTALL_BINDIR}")
    string(REPLACE "/" "\\\\" CPACK_NSIS_INSTALLED_ICON_NAME
                   "${CMAKE_INSTALL_BINDIR}/zelkora-flash.exe")
  endif()
  set(CPACK_PACKAGE_EXECUTABLES "zelkora-flash;Zelkora ESP8266 Flash")  # the Start-menu entry
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The firewall's allow rule for the window and the command line, the same one the window
  # offers to add.
  set(ZF_FIREWALL_RULE_NAME "Zelkora ESP8266 Flash")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/firewall_rules.nsh.in
                 ${CMAKE_BINARY_DIR}/firewall_rules.nsh @ONLY)
  set(CPACK_NSIS_DEFINES "!include '${CMAKE_BINARY_DIR}/firewall_rules.nsh'")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro ZelkoraAddFirewallRules")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro ZelkoraRemoveFirewallRules")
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
