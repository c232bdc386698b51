# Two Debian packages, one for each install component:
#
#   cmake -S . -B build-deb -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DBR_BUILD_TESTS=OFF -DBR_BUILD_BENCH=OFF
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
#
# brick-rescue (the game) and brick-rescue-leaderboard (the service). Their library dependencies are
# read off the programs by dpkg-shlibdeps; the ones it cannot see are declared below with the reason.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brick-rescue)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Brick Rescue developers")
set(CPACK_PACKAGE_CONTACT "${BR_PACKAGE_MAINTAINER}")
# The paths written into the unit and the maintainer scripts are the configured prefix's.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_COMPONENTS_ALL game leaderboard)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SOURCE brick-rescue)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME brick-rescue)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Beside the linked libraries: libcurl (libcurl.so.4, for the online board) and libX11 (libX11.so.6,
# for full screen under X) are loaded with dlopen when first needed, so dpkg-shlibdeps does not see
# them; the DejaVu fonts are read as files.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libcurl4, libx11-6, fonts-dejavu-core")
set(CPACK_DEBIAN_GAME_DESCRIPTION "brick-breaker for portrait screens with cats to save
Slide the paddle, keep the balls in play and break every brick; catch hearts,
guns and spikes, dodge the bombs. Some levels step down to a ticking clock, on
others a cat waits to be saved from the crusher, the fire or the sinking ocean.
A duel lets two players share one screen. Plays with a touch screen, a mouse,
the keyboard or a gamepad, and posts its best scores to a leaderboard service
of your own (brick-rescue-leaderboard).")

set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_NAME brick-rescue-leaderboard)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SECTION net)
# adduser makes the service's user where systemd-sysusers is missing; userdel (passwd) removes it.
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_DEPENDS "adduser, passwd")
# The replay verifiers run the game installed beside the service.
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_RECOMMENDS "brick-rescue (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LEADERBOARD_DESCRIPTION "online leaderboard service for Brick Rescue
The service the game posts its best scores to and reads its online board
from, over HTTP or HTTPS with JSON bodies: records in SQLite or PostgreSQL,
checked and stored once, rate limits per address and key, the board served
from memory. Runs as a systemd service with a user of its own; an API key is
made on the first start.")
set(debian_in "${CMAKE_CURRENT_SOURCE_DIR}/debian")
set(debian_out "${CMAKE_CURRENT_BINARY_DIR}/debian")
configure_file("${debian_in}/leaderboard.postinst.in" "${debian_out}/postinst" @ONLY)
configure_file("${debian_in}/leaderboard.prerm" "${debian_out}/prerm" COPYONLY)
configure_file("${debian_in}/leaderboard.postrm.in" "${debian_out}/postrm" @ONLY)
configure_file("${debian_in}/leaderboard.conffiles.in" "${debian_out}/conffiles" @ONLY)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_EXTRA
    "${debian_out}/postinst;${debian_out}/prerm;${debian_out}/postrm;${debian_out}/conffiles")
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
