# What a desktop needs of the installed program besides bin/ and share/quorvex:
# the desktop entry (the quasken: link handler), the AppStream metadata, the
# icon in the hicolor theme (PNG sizes rendered from the SVG at build time) and
# the udev rule that opens USB cameras to the user at the seat.
set(QUORVEX_APP_ID org.quorvex.Quorvex)

# The entry names the installed program by its full path, so it is written when
# installing, under the prefix of that install (a package's /usr included).
install(CODE "
  set(entry_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications\")
  file(READ \"${PROJECT_SOURCE_DIR}/share/applications/${QUORVEX_APP_ID}.desktop\" entry)
  string(REPLACE \"@QUORVEX_BINARY@\" \"\${CMAKE_INSTALL_PREFIX}/bin/quorvex\" entry \"\${entry}\")
  message(STATUS \"Installing: \${entry_dir}/${QUORVEX_APP_ID}.desktop\")
  file(MAKE_DIRECTORY \"\${entry_dir}\")
  file(WRITE \"\${entry_dir}/${QUORVEX_APP_ID}.desktop\" \"\${entry}\")
")

configure_file(${PROJECT_SOURCE_DIR}/share/metainfo/${QUORVEX_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/metainfo/${QUORVEX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/metainfo/${QUORVEX_APP_ID}.metainfo.xml DESTINATION share/metainfo)

find_program(QUORVEX_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/share/icons/${QUORVEX_APP_ID}.svg)
set(icon_pngs)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(dir ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${dir}/${QUORVEX_APP_ID}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${QUORVEX_RSVG_CONVERT} --width ${size} --height ${size} --output ${dir}/${QUORVEX_APP_ID}.png ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND icon_pngs ${dir}/${QUORVEX_APP_ID}.png)
endforeach()
add_custom_target(quorvex_icons ALL DEPENDS ${icon_pngs})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps)

# Under <prefix>/lib, not the multiarch library folder: udev reads /usr/lib/udev/rules.d
# (and /usr/local/lib/udev/rules.d).
install(FILES ${PROJECT_SOURCE_DIR}/share/udev/70-quorvex-ptp-camera.rules DESTINATION lib/udev/rules.d)
