# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the install rules have filled the
# staging folder and before a generator packs it. Files copied from a checkout
# carry the checkout's time and the builder's umask; NSIS stores those times
# as they are, and zip and ar store the modes. With SOURCE_DATE_EPOCH set, as
# tools/release.sh sets it, every staged file gets that time; the modes become
# Debian's 0644 and 0755 in any case.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY)
  message(FATAL_ERROR "normalise-staging: cpack named no staging folder")
endif()
execute_process(COMMAND chmod -R u+rwX,go+rX,go-w ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
  COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec
    touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
