# Run by CPack after it has made each package. CPack's own .tar.gz and .zip
# keep the order in which the disk lists the staged files, and their times
# (the .zip even the status-change time), so both are made again from the
# staged files: members sorted by name, the package date (SOURCE_DATE_EPOCH)
# as every member's time, owner root, no further file attributes. Builds of
# one commit in different folders then give the same bytes. The .deb needs
# none of this: CPack sorts its members and dates them by SOURCE_DATE_EPOCH.
# Without the tools named below, CPack's archive stays, with a warning.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)

foreach(package ${CPACK_PACKAGE_FILES})
  set(new "${package}.sorted")
  set(status 1)
  if(package MATCHES "\\.tar\\.gz$")
    # GNU tar for --sort; its gnu format stores no access or change time.
    find_program(MIPTOOLS_TAR NAMES gtar tar)
    find_program(MIPTOOLS_GZIP gzip)
    if(MIPTOOLS_TAR AND MIPTOOLS_GZIP)
      execute_process(COMMAND ${MIPTOOLS_TAR} --sort=name --format=gnu --mtime=@${epoch}
                              --owner=0 --group=0 --numeric-owner --mode=go-w -cf - ${top}
                      COMMAND ${MIPTOOLS_GZIP} -9n
                      WORKING_DIRECTORY "${parent}" OUTPUT_FILE "${new}"
                      RESULTS_VARIABLE status)
    endif()
    set(tools "GNU tar and gzip")
  elseif(package MATCHES "\\.zip$")
    # Info-ZIP's zip stores the members in the order given; -X leaves out
    # the extra fields of Unix times and owners, and the DOS time is local
    # time, hence UTC.
    find_program(MIPTOOLS_ZIP zip)
    find_program(MIPTOOLS_TOUCH touch)
    if(MIPTOOLS_ZIP AND MIPTOOLS_TOUCH)
      file(GLOB_RECURSE members LIST_DIRECTORIES true RELATIVE "${parent}"
           "${CPACK_TEMPORARY_DIRECTORY}/*")
      list(APPEND members ${top})
      list(SORT members)
      execute_process(COMMAND ${MIPTOOLS_TOUCH} -h -d @${epoch} ${members}
                      WORKING_DIRECTORY "${parent}" RESULT_VARIABLE status)
      if(status EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
                                ${MIPTOOLS_ZIP} -X -9 -q "${new}" ${members}
                        WORKING_DIRECTORY "${parent}" RESULT_VARIABLE status)
      endif()
    endif()
    set(tools "zip (Info-ZIP) and touch")
  else()
    continue()
  endif()

  set(failed NO)
  foreach(s ${status})
    if(NOT s EQUAL 0)
      set(failed YES)
    endif()
  endforeach()
  if(failed)
    file(REMOVE "${new}")
    get_filename_component(name "${package}" NAME)
    message(WARNING "${name} keeps CPack's member order and times, so it is not reproducible: "
                    "making it again needs ${tools}")
  else()
    file(RENAME "${new}" "${package}")
  endif()
endforeach()
