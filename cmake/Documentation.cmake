# What Debian asks of an installed program besides itself: the manual page, and in
# share/doc/quorvex the copyright file and the changelog, both compressed as dh would
# (gzip -9n: no name, no time, so a rebuild makes the same bytes); and the
# overrides of lintian's remarks that do not apply, each with its reason.
find_program(QUORVEX_GZIP gzip REQUIRED)
execute_process(COMMAND date -u -R -d ${QUORVEX_RELEASE_DATE}
  OUTPUT_VARIABLE QUORVEX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/share/man/quorvex.1.in ${PROJECT_BINARY_DIR}/doc/quorvex.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/share/doc/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
set(compressed_docs)
foreach(doc quorvex.1 changelog)
  set(gz ${PROJECT_BINARY_DIR}/doc/${doc}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${QUORVEX_GZIP} -9n --keep --force ${doc}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/doc
    DEPENDS ${PROJECT_BINARY_DIR}/doc/${doc}
    COMMENT "Compressing ${doc}"
    VERBATIM)
  list(APPEND compressed_docs ${gz})
endforeach()
add_custom_target(quorvex_docs ALL DEPENDS ${compressed_docs})
install(FILES ${PROJECT_BINARY_DIR}/doc/quorvex.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/share/doc/copyright DESTINATION share/doc/quorvex)
install(FILES ${PROJECT_SOURCE_DIR}/share/lintian/quorvex DESTINATION share/lintian/overrides)
