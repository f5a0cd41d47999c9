# CLI11 is header-only and comes from Debian's libcli11-dev. The cross build uses the same
# headers: a folder holding only a link to them keeps the host's other headers out of its path.
find_path(ZF_CLI11_ROOT CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT ZF_CLI11_ROOT)
  find_path(ZF_CLI11_ROOT CLI/CLI.hpp REQUIRED)
endif()
set(ZF_CLI11_LINK_DIR ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${ZF_CLI11_LINK_DIR})
file(CREATE_LINK ${ZF_CLI11_ROOT}/CLI ${ZF_CLI11_LINK_DIR}/CLI SYMBOLIC)
add_library(cli11 INTERFACE)
target_include_directories(cli11 SYSTEM INTERFACE ${ZF_CLI11_LINK_DIR})
