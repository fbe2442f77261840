find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(Qt6 QUIET COMPONENTS Widgets)
find_package(PkgConfig REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)
# The web server's HTTPS port: TLS, its certificates and kernel TLS.
find_package(OpenSSL 3 REQUIRED)
find_package(GTest REQUIRED)
# Readiness and stopping reported to systemd; a build without it cannot run as a Type=notify service.
pkg_check_modules(LIBSYSTEMD QUIET IMPORTED_TARGET libsystemd)
if(NOT LIBSYSTEMD_FOUND)
  message(STATUS "libsystemd not found: the program will not report readiness to systemd")
endif()

# Qt's "signals", "slots" and "emit" macros clash with ordinary names; use Q_SIGNALS and Q_SLOTS.
add_compile_definitions(QT_NO_KEYWORDS)
