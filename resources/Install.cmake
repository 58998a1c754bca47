# The desktop program's entry, icons in the theme's sizes and a scalable one, AppStream metadata
# and manual page, installed beside the program.
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo-app-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tarvo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME io.github.tarvo.tarvo.metainfo.xml)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
