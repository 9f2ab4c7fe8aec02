# The libraries every part of Lumetra may link, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Captions in writing that joins its letters or runs right to left: lines split by direction
# (FriBidi) and shaped (HarfBuzz). The core only; the players draw no captions of this kind.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The window programs check that the X server DISPLAY names can be opened before Qt tries it.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavutil libswscale libswresample libavfilter)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(LIBWMF REQUIRED IMPORTED_TARGET libwmf)

# GDCM's own CMake package names tools that its -dev package does not install: found by hand.
find_path(GDCM_INCLUDE_DIR gdcmImageReader.h PATH_SUFFIXES gdcm-3.0 REQUIRED)
add_library(lumetra_gdcm INTERFACE)
target_include_directories(lumetra_gdcm INTERFACE ${GDCM_INCLUDE_DIR})
foreach(_gdcm gdcmMSFF gdcmDSED gdcmCommon)
  find_library(GDCM_${_gdcm}_LIBRARY ${_gdcm} REQUIRED)
  target_link_libraries(lumetra_gdcm INTERFACE ${GDCM_${_gdcm}_LIBRARY})
endforeach()

# giflib ships no pkg-config file on Debian 12.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(lumetra_gif INTERFACE)
target_include_directories(lumetra_gif INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(lumetra_gif INTERFACE ${GIF_LIBRARY})

# The players' decoders and fonts, linked statically into them (players/, platform/playback).
# Debian's -dev packages ship the static archives beside the shared ones.
function(lumetra_find_static var name)
  find_library(${var} NAMES lib${name}.a REQUIRED)
endfunction()
lumetra_find_static(PLAYER_MAD_A mad)
lumetra_find_static(PLAYER_VORBISFILE_A vorbisfile)
lumetra_find_static(PLAYER_VORBIS_A vorbis)
lumetra_find_static(PLAYER_OGG_A ogg)
lumetra_find_static(PLAYER_FLAC_A FLAC)
lumetra_find_static(PLAYER_TURBOJPEG_A turbojpeg)
lumetra_find_static(PLAYER_JPEG_A jpeg)
lumetra_find_static(PLAYER_FREETYPE_A freetype)
lumetra_find_static(PLAYER_PNG_A png16)
lumetra_find_static(PLAYER_Z_A z)
lumetra_find_static(PLAYER_BROTLIDEC_A brotlidec)
lumetra_find_static(PLAYER_BROTLICOMMON_A brotlicommon)
lumetra_find_static(PLAYER_BZ2_A bz2)
# The decoders' archives in link order (each after the ones that use it).
set(PLAYER_AUDIO_STATIC ${PLAYER_MAD_A} ${PLAYER_VORBISFILE_A} ${PLAYER_VORBIS_A} ${PLAYER_OGG_A}
  ${PLAYER_FLAC_A} ${PLAYER_OGG_A})
set(PLAYER_FONT_STATIC ${PLAYER_FREETYPE_A} ${PLAYER_PNG_A} ${PLAYER_BROTLIDEC_A}
  ${PLAYER_BROTLICOMMON_A} ${PLAYER_BZ2_A} ${PLAYER_Z_A})

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test DBus Svg)

# libemf2svg ships no pkg-config file on Debian 12.
find_path(EMF2SVG_INCLUDE_DIR emf2svg.h REQUIRED)
find_library(EMF2SVG_LIBRARY emf2svg REQUIRED)
add_library(lumetra_emf2svg INTERFACE)
target_include_directories(lumetra_emf2svg INTERFACE ${EMF2SVG_INCLUDE_DIR})
target_link_libraries(lumetra_emf2svg INTERFACE ${EMF2SVG_LIBRARY})

if(LUMETRA_TESTS OR LUMETRA_PORTABLE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
endif()
if(LUMETRA_BENCH)
  find_package(benchmark REQUIRED)
endif()
