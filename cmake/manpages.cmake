# The manual pages quorvel.1 and jvkmodem.1, made by help2man from the
# programs' own --help and --version (the window answers both without a
# display) and the sections in docs/man/. jvkmodem's page holds the --help of
# every sub-command. Without help2man the build goes on without them.
find_program(QUORVEL_HELP2MAN help2man)
if(NOT QUORVEL_HELP2MAN)
  message(WARNING "help2man not found: no manual pages (scripts/packages.sh installs it)")
  return()
endif()

set(man_dir ${CMAKE_BINARY_DIR}/man)
set(h2m_options --no-info --section=1 --source=QUORVEL "--manual=QUORVEL ${PROJECT_VERSION}")
add_custom_command(
  OUTPUT ${man_dir}/jvkmodem.h2m
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/man_commands.sh $<TARGET_FILE:jvkmodem>
          ${CMAKE_SOURCE_DIR}/docs/man/jvkmodem.h2m ${man_dir}/jvkmodem.h2m
  DEPENDS jvkmodem ${CMAKE_SOURCE_DIR}/docs/man/jvkmodem.h2m ${CMAKE_SOURCE_DIR}/cmake/man_commands.sh
  VERBATIM)
add_custom_command(
  OUTPUT ${man_dir}/jvkmodem.1
  COMMAND ${QUORVEL_HELP2MAN} ${h2m_options}
          "--name=the JVK sound-card modem on the command line"
          --include=${man_dir}/jvkmodem.h2m --output=${man_dir}/jvkmodem.1 $<TARGET_FILE:jvkmodem>
  DEPENDS jvkmodem ${man_dir}/jvkmodem.h2m
  VERBATIM)
add_custom_command(
  OUTPUT ${man_dir}/quorvel.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${QUORVEL_HELP2MAN} ${h2m_options}
          "--name=sound-card modem and chat terminal for the JVK mode of amateur radio"
          --include=${CMAKE_SOURCE_DIR}/docs/man/quorvel.h2m --output=${man_dir}/quorvel.1 $<TARGET_FILE:quorvel>
  DEPENDS quorvel ${CMAKE_SOURCE_DIR}/docs/man/quorvel.h2m
  VERBATIM)
# Installed compressed, as Debian wants them (-n: no name or time inside).
foreach(page quorvel jvkmodem)
  add_custom_command(
    OUTPUT ${man_dir}/${page}.1.gz
    COMMAND gzip -9nc ${man_dir}/${page}.1 > ${man_dir}/${page}.1.gz
    DEPENDS ${man_dir}/${page}.1)
  list(APPEND man_pages ${man_dir}/${page}.1.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
