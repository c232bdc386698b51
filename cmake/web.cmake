# The web build (Emscripten): the libraries come from BR_WEB_DEPS, the folder web/build-deps
# prints, and take the target names the native build finds, so the folders' CMakeLists.txt link
# the same names on both. The page runs on one thread: nothing is built with shared memory.
set(BR_WEB_DEPS "" CACHE PATH "Where web/build-deps installed the web build's libraries")
if(NOT BR_WEB_DEPS OR NOT EXISTS "${BR_WEB_DEPS}/lib/cmake/SDL2")
  message(FATAL_ERROR "the web build needs -DBR_WEB_DEPS=\"$(web/build-deps)\" (scripts/web passes it)")
endif()
# Ours before Emscripten's own sysroot, whose SDL stand-ins would otherwise be found first.
list(PREPEND CMAKE_FIND_ROOT_PATH "${BR_WEB_DEPS}")

find_package(SDL2 CONFIG REQUIRED)
# SDL2_image reads PNG with its built-in decoder and writes it with its built-in deflate, yet its
# package file asks for libpng whenever PNG is on: an empty target answers for it.
add_library(PNG::PNG INTERFACE IMPORTED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(box2d CONFIG REQUIRED)
add_library(PkgConfig::SDL2_IMAGE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2_IMAGE INTERFACE SDL2_image::SDL2_image-static)
add_library(PkgConfig::SDL2_TTF INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2_TTF INTERFACE SDL2_ttf::SDL2_ttf-static)
# No threads in the page: the workers' jobs run on the main loop (see the *_web.cpp files).
add_library(Threads::Threads INTERFACE IMPORTED)

# nlohmann/json is header-only: the machine's own headers, through a folder that holds nothing else
# of /usr/include.
set(br_json_root "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${br_json_root}")
if(NOT EXISTS "${br_json_root}/nlohmann")
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps)")
  endif()
  file(CREATE_LINK /usr/include/nlohmann "${br_json_root}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${br_json_root}")

# What the C++ library of Debian's Emscripten lacks of C++20 (web/compat/).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/compat")

# C++ exceptions as WebAssembly's own (not through JavaScript), for speed and size.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# br_web_page(TARGET): links TARGET as the page's program, with the game's data packed beside it,
# and puts web/'s page shell next to it.
set(BR_FONT_SOURCE_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Where DejaVu Sans is (fonts-dejavu-core)")
function(br_web_page target)
  set(page_files index.html)
  foreach(f IN LISTS page_files)
    configure_file("${CMAKE_SOURCE_DIR}/web/${f}" "${CMAKE_BINARY_DIR}/${f}" COPYONLY)
  endforeach()
  foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
    if(NOT EXISTS "${BR_FONT_SOURCE_DIR}/${font}")
      message(FATAL_ERROR "${BR_FONT_SOURCE_DIR}/${font} not found: install fonts-dejavu-core (scripts/install-deps)")
    endif()
  endforeach()
  target_link_options(${target} PRIVATE
    # Memory grows as the game needs it; the player's files live in IndexedDB (web/storage.js).
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sENVIRONMENT=web -sEXPORTED_FUNCTIONS=_main,_malloc,_free -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,ccall
    # What SDL's audio (2.26, newer than this Emscripten) calls of Emscripten's own JavaScript.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/runtime-functions.json"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/storage.js" "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/config.js"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/canvas.js"
    # What the game reads, packed into brick-rescue.data and loaded before main.
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/game/assets"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenes@/game/scenes"
    "SHELL:--preload-file ${BR_FONT_SOURCE_DIR}/DejaVuSans.ttf@/game/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${BR_FONT_SOURCE_DIR}/DejaVuSans-Bold.ttf@/game/fonts/DejaVuSans-Bold.ttf"
    "SHELL:--exclude-file *.md")
  # Each download also kept gzipped, for a server to send as it is to a browser that takes gzip.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND gzip -9 -n -k -f "$<TARGET_FILE_DIR:${target}>/${target}.js" "$<TARGET_FILE_DIR:${target}>/${target}.wasm"
                             "$<TARGET_FILE_DIR:${target}>/${target}.data"
    VERBATIM)
  # The packed data changes with any scene or asset: relink when one does.
  file(GLOB_RECURSE packed CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*" "${CMAKE_SOURCE_DIR}/scenes/*")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${packed} "${CMAKE_SOURCE_DIR}/web/storage.js"
                                                        "${CMAKE_SOURCE_DIR}/web/config.js" "${CMAKE_SOURCE_DIR}/web/canvas.js"
                                                        "${CMAKE_SOURCE_DIR}/web/runtime-functions.json")
endfunction()
