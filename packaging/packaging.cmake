# Installing Leafwend as a desktop application and packing it as a .deb.
# Included from the top-level CMakeLists.txt after the targets exist; the
# product fields (LW_*) come from product.json there.
include(GNUInstallDirs)

string(JSON LW_NAME_KO GET ${LW_PRODUCT} nameKo)
string(JSON LW_RELEASE_DATE GET ${LW_PRODUCT} releaseDate)

set(LW_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(LW_DESKTOP_FILE ${LW_PACKAGING_OUT}/${LW_APP_ID}.desktop)
set(LW_METAINFO_FILE ${LW_PACKAGING_OUT}/${LW_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop-entry.desktop.in ${LW_DESKTOP_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${LW_METAINFO_FILE} @ONLY)

# The brand icon the page shows is the application icon; the PNG sizes are
# rendered from it at build time.
set(LW_ICON_SVG ${CMAKE_SOURCE_DIR}/page/public/brand/brand-icon.svg)
set(LW_ICON_SIZES 16 24 32 48 64 128 256 512)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) renders the application icons; run scripts/setup.sh")
endif()
set(LW_ICON_PNGS)
foreach(size IN LISTS LW_ICON_SIZES)
  set(png ${LW_PACKAGING_OUT}/icons/${size}x${size}/${LW_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LW_PACKAGING_OUT}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png} ${LW_ICON_SVG}
    DEPENDS ${LW_ICON_SVG}
    VERBATIM)
  list(APPEND LW_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(leafwend_icons ALL DEPENDS ${LW_ICON_PNGS})

# The executable starts ../lib/leafwend/program/leafwend, which looks for its
# web-process extension in ../webext beside its own folder: those folders are
# fixed rather than the multiarch one.
install(TARGETS leafwend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS leafwend_program RUNTIME DESTINATION lib/leafwend/program)
install(TARGETS leafwend_webext LIBRARY DESTINATION lib/leafwend/webext)
install(FILES ${LW_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LW_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LW_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LW_APP_ID}.svg)

# The files are checked by the tools the desktops themselves trust.
add_test(NAME packaging.desktop_entry_valid COMMAND desktop-file-validate ${LW_DESKTOP_FILE})
add_test(NAME packaging.metainfo_valid COMMAND appstreamcli validate --no-net --pedantic ${LW_METAINFO_FILE})

# make package: a .deb for /usr whose dependencies dpkg-shlibdeps works out
# from the libraries the executable and the extension really link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME leafwend)
set(CPACK_PACKAGE_VERSION ${LW_VERSION})
set(CPACK_PACKAGE_VENDOR ${LW_NAME})
set(CPACK_PACKAGE_CONTACT "${LW_NAME} <${LW_SUPPORT}>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${LW_HOME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for scanned books and other PDFs")
set(CPACK_PACKAGE_DESCRIPTION "${LW_NAME} shows a PDF as an open book, two pages side by side, and keeps a \
library of books that stay where they are on disk, remembering the page reached in each.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tesseract's library comes with the dependencies above; the language data is
# what text recognition needs beside it, and without it the reader says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-kor, tesseract-ocr-eng")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
