# JSON comes from Debian's nlohmann-json3-dev, header only. The cross build finds no CMake
# package for it (its search stays inside the MinGW root), and /usr/include in its path would
# bring the host's C library headers: there a folder holding only a link to the library's
# headers stands in.
if(CMAKE_CROSSCOMPILING)
  find_path(ZF_JSON_ROOT nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(ZF_JSON_LINK_DIR ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${ZF_JSON_LINK_DIR})
  file(CREATE_LINK ${ZF_JSON_ROOT}/nlohmann ${ZF_JSON_LINK_DIR}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${ZF_JSON_LINK_DIR})
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()
