# What every build of Pellow's sources shares: the main build and the fuzz
# targets' build (fuzz/), which compiles the same libraries with clang.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# The static libraries also make up the application module, a shared library.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Svg for the tests alone, which compare Pellow's drawings with it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core DBus Network Gui Widgets Svg)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)

add_compile_options(-Wall -Wextra)
# A process pages in what its files hold around what it runs: each function
# gets a section of its own so the linker drops the unused ones, and the
# relative relocations are packed (DT_RELR) so the loader reads a fraction.
add_compile_options(-ffunction-sections -fdata-sections)
# Optimised for size: a tray program idles, and all of its code it ever ran
# stays paged in. Peer requests and switches measured no slower than at -O2.
add_compile_options($<$<CONFIG:RelWithDebInfo,Release>:-Os>)
add_link_options(LINKER:--gc-sections LINKER:-z,pack-relative-relocs)
add_compile_definitions(QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING)

include(GNUInstallDirs)
